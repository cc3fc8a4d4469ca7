#!/usr/bin/env bash
# check-units.sh DEB: systemd's own checks of the units the package installs,
# as make package-check runs them. The package is unpacked into a scratch
# root; its units (as instances for node 1, with the package's /usr/bin/
# pointed at the unpacked programs) must pass "systemd-analyze verify"
# without a word, alone and with the example drop-ins of the documents, and
# "systemd-analyze security" must rate the service's exposure at most 2.0.
set -euo pipefail
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg -x "$deb" "$root"
units=$work/units
mkdir -p "$units"
for unit in tarncx@.service tarncx@.timer tarncx@.path; do
  sed "s|/usr/bin/|$root/usr/bin/|g" "$root/usr/lib/systemd/system/$unit" > "$units/${unit/@/@1}"
done
export MANPATH=$root/usr/share/man

verify() {  # verify WHAT: no error and no warning
  local out
  if ! out=$(cd "$units" && systemd-analyze verify ./tarncx@1.service ./tarncx@1.timer \
      ./tarncx@1.path 2>&1) || [ -n "$out" ]; then
    echo "systemd-analyze verify ($1):"; echo "$out"; exit 1
  fi
  echo "systemd-analyze verify ($1): no warning"
}
verify "the units"
mkdir "$units/tarncx@.service.d"
cp "$root"/usr/share/doc/tarnwicket/examples/*.conf "$units/tarncx@.service.d/"
verify "with the example drop-ins"
rm -r "$units/tarncx@.service.d"

if ! systemd-analyze security --offline=yes --threshold=20 "$units/tarncx@1.service" \
    > "$work/security.txt" 2>&1; then
  cat "$work/security.txt"; echo "systemd-analyze security: exposure above 2.0"; exit 1
fi
tail -n 1 "$work/security.txt"
