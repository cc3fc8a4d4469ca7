#!/usr/bin/env bash
# Installs the Debian packages a make target needs, when any is missing.
# Runs apt-get as root, or through sudo; otherwise says what to install and fails.
#   ensure-deps.sh [SET...]   sets: build (the default: the programs alone),
#   test (the test suite, PostgreSQL among it), fuzz (clang and its libFuzzer
#   runtime), package (building and checking the Debian package), chromium
#   (headless Chromium, to look at tarncfg view's HTML page).
set -euo pipefail
build=(cmake ninja-build g++ pkg-config libsqlite3-dev libncurses-dev libpq-dev)
packages=()
[ $# -eq 0 ] && set -- build
for set in "$@"; do
  case "$set" in
    build) packages+=("${build[@]}") ;;
    # systemd brings systemd-analyze, which checks the units of dist/systemd/;
    # logrotate and bash-completion check the files of dist/logrotate/ and
    # dist/bash-completion/.
    test) packages+=("${build[@]}" libgtest-dev libgmock-dev libbenchmark-dev sqlite3 tmux
                     postgresql systemd logrotate bash-completion) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    package) packages+=("${build[@]}" dpkg-dev file lintian systemd) ;;
    chromium) packages+=(chromium) ;;
    *) echo "ensure-deps.sh: unknown set \"$set\" (build, test, fuzz, package, chromium)" >&2
       exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt_get=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt_get=(sudo apt-get)
else
  echo "error: cannot install packages (not root and no sudo)." >&2
  echo "Install them yourself: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${apt_get[@]}" update -q || ! "${apt_get[@]}" install -y -q "${missing[@]}"; then
  echo "error: apt-get failed. Install these packages yourself: ${missing[*]}" >&2
  exit 1
fi
