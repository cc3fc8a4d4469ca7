#!/bin/sh
# The layers' one-way rule: every #include "..." under src/<layer>/ names a
# file of its own layer or of a layer below it. Layers from the bottom:
#   errors, platform, screen | store, formats, callerid, program, setup
# (screen and store sit side by side and do not include each other).
#
#   scripts/check-layers.sh [SRC_DIR]   checks SRC_DIR (default: src/ beside
#                                       this script); status 1 on an upward
#                                       include, each one named
#   scripts/check-layers.sh --self-test shows on small trees that the check
#                                       passes a downward include and fails an
#                                       upward or unknown one
set -eu

# The layers a layer may include besides itself.
allowed() {
  case "$1" in
    errors) echo "" ;;
    platform) echo "errors" ;;
    screen) echo "platform errors" ;;
    store) echo "platform errors" ;;
    formats) echo "store screen platform errors" ;;
    callerid) echo "formats store screen platform errors" ;;
    program) echo "callerid formats store screen platform errors" ;;
    setup) echo "program callerid formats store screen platform errors" ;;
    *) return 1 ;;
  esac
}

check() {
  src=$1
  status=0
  for dir in "$src"/*/; do
    layer=$(basename "$dir")
    if ! may=$(allowed "$layer"); then
      echo "$src/$layer/ is no layer: add it to scripts/check-layers.sh"
      status=1
      continue
    fi
    # file:line:#include "target/..."
    hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" \
             --include='*.h' --include='*.cc' || true)
    [ -n "$hits" ] || continue
    while IFS= read -r hit; do
      target=$(printf '%s\n' "$hit" | sed -E 's/^[^:]*:[0-9]+:[^"]*"([^"/]*)\/?[^"]*".*/\1/')
      [ "$target" = "$layer" ] && continue
      ok=no
      for l in $may; do [ "$target" = "$l" ] && ok=yes; done
      if [ $ok = no ]; then
        where=$(printf '%s\n' "$hit" | cut -d: -f1,2)
        echo "$where: includes $target/: src/$layer/ may include only: ${may:-nothing of the project}"
        status=1
      fi
    done <<HITS
$hits
HITS
  done
  return $status
}

self_test() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/good/errors" "$tmp/good/callerid" "$tmp/up/store" "$tmp/up/screen" \
           "$tmp/odd/misc"
  printf '#include <string>\n' > "$tmp/good/errors/error.h"
  printf '#include "errors/error.h"\n#include "callerid/x.h"\n' > "$tmp/good/callerid/x.cc"
  printf '#include "screen/console.h"\n' > "$tmp/up/store/store.cc"
  printf '#include "platform/file.h"\n' > "$tmp/up/screen/console.h"
  printf '#include "errors/error.h"\n' > "$tmp/odd/misc/a.cc"
  failed=0
  if ! check "$tmp/good" > "$tmp/out"; then
    echo "self-test: a tree of downward includes failed:"; cat "$tmp/out"; failed=1
  fi
  if check "$tmp/up" > "$tmp/out"; then
    echo "self-test: store/ including screen/ passed"; failed=1
  elif ! grep -q 'store/store.cc:1: includes screen/: src/store/ may include only: platform errors' \
         "$tmp/out" || [ "$(wc -l < "$tmp/out")" -ne 1 ]; then
    echo "self-test: the upward include was not named alone:"; cat "$tmp/out"; failed=1
  fi
  if check "$tmp/odd" > "$tmp/out"; then
    echo "self-test: a folder that is no layer passed"; failed=1
  fi
  [ $failed = 0 ] && echo "self-test: the layer check passes downward and fails upward includes"
  return $failed
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  src=${1:-$(dirname "$0")/../src}
  if check "$src"; then echo "layers: every include under $src points down"; else exit 1; fi
fi
