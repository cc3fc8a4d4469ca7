#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Runs apt-get as root, or through sudo; otherwise says what to install and fails.
# With the argument "fuzz" also clang and its libFuzzer runtime (make fuzz).
set -euo pipefail
# systemd brings systemd-analyze, which checks the units of dist/systemd/.
packages=(cmake ninja-build g++ pkg-config libsqlite3-dev libncurses-dev libgtest-dev
          libgmock-dev libbenchmark-dev sqlite3 tmux libpq-dev postgresql systemd)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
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
