#!/bin/sh
# The layers' one-way rule: every #include "..." or #include <...> under
# src/<layer>/ whose first path part is a folder of src/ names a file of its own
# layer or of a layer below it, and a project include always goes by its layer
# path ("program/run.h", never "run.h"). Layers from the bottom:
#   errors, platform, screen | store, formats, callerid, program, setup
# (screen and store sit side by side and do not include each other; formats
# stands on screen alone, for the places of the message texts). The lists
# below are the links of CMakeLists.txt: a layer includes what it links.
#
#   scripts/check-layers.sh [SRC_DIR]   checks SRC_DIR (default: src/ beside
#                                       this script); status 1 on an upward
#                                       include, each one named
#   scripts/check-layers.sh --self-test shows on small trees that the check
#                                       passes a downward include and fails an
#                                       upward one (either form), an unknown
#                                       folder and a same-folder "name.h"
set -eu

# The layers a layer may include besides itself.
allowed() {
  case "$1" in
    errors) echo "" ;;
    platform) echo "errors" ;;
    screen) echo "platform errors" ;;
    store) echo "platform errors" ;;
    formats) echo "screen platform errors" ;;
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
    # file:line:#include "target/..." or <target/...>
    hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$dir" \
             --include='*.h' --include='*.cc' || true)
    [ -n "$hits" ] || continue
    while IFS= read -r hit; do
      where=$(printf '%s\n' "$hit" | cut -d: -f1,2)
      # The included name between its quotes or angle brackets.
      name=$(printf '%s\n' "$hit" | sed -E 's/^[^:]*:[0-9]+:[^"<]*["<]([^">]*)[">].*/\1/')
      case "$name" in
        */*) target=${name%%/*} ;;
        *)
          # "run.h" beside the file: the project's includes name their layer.
          if printf '%s\n' "$hit" | grep -qE '^[^:]*:[0-9]+:[^"<]*"'; then
            echo "$where: includes \"$name\": includes go by their layer path (\"$layer/$name\")"
            status=1
          fi
          continue ;;
      esac
      # <sys/stat.h>, <gtest/gtest.h>: not a folder of src/, not the project's.
      [ -d "$src/$target" ] || continue
      [ "$target" = "$layer" ] && continue
      ok=no
      for l in $may; do [ "$target" = "$l" ] && ok=yes; done
      if [ $ok = no ]; then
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
  mkdir -p "$tmp/angle/program" "$tmp/angle/callerid" "$tmp/bare/program"
  printf '#include <string>\n#include <sys/stat.h>\n' > "$tmp/angle/program/run.h"
  printf '#include <program/run.h>\n' > "$tmp/angle/callerid/x.cc"
  printf '#include "run.h"\n' > "$tmp/bare/program/run.cc"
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
  if check "$tmp/angle" > "$tmp/out"; then
    echo "self-test: callerid/ including <program/run.h> passed"; failed=1
  elif ! grep -q 'callerid/x.cc:1: includes program/: src/callerid/ may include only:' \
         "$tmp/out" || [ "$(wc -l < "$tmp/out")" -ne 1 ]; then
    echo "self-test: the upward <...> include was not named alone:"; cat "$tmp/out"; failed=1
  fi
  if check "$tmp/bare" > "$tmp/out"; then
    echo "self-test: a same-folder \"run.h\" passed"; failed=1
  elif ! grep -q 'program/run.cc:1: includes "run.h": includes go by their layer path ("program/run.h")' \
         "$tmp/out"; then
    echo "self-test: the same-folder include was not named by its layer path:"; cat "$tmp/out"
    failed=1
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
