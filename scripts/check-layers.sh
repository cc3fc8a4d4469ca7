#!/bin/sh
# The layers' one-way rule: every #include "..." or #include <...> under
# src/<layer>/ whose first path part is a folder of src/ names a file of its own
# layer or of a layer below it, and a project include always goes by its layer
# path ("program/run.h", never "run.h"). The layers and their links are read
# from cmake/layers.cmake, the list the build makes its libraries from: a layer
# may include what it links, directly or through a layer it links.
#
#   scripts/check-layers.sh [SRC_DIR]   checks SRC_DIR (default: src/ beside
#                                       this script); status 1 on an upward
#                                       include, each one named
#   scripts/check-layers.sh --doc FILE  checks that the table of FILE
#                                       (doc/architecture.md) gives each layer
#                                       exactly the layers it may include
#   scripts/check-layers.sh --table     prints that column, one row a layer
#   scripts/check-layers.sh --self-test shows on small trees that the check
#                                       passes a downward include and fails an
#                                       upward one (either form), an unknown
#                                       folder, a same-folder "name.h" and a
#                                       table row that disagrees
set -eu

LAYERS=$(dirname "$0")/../cmake/layers.cmake

# One line per layer, from the top: "layer: the layers it may include", those
# from the nearest down. A link to a layer not listed before it (upward, or
# unknown) is an error.
closure() {
  awk '
    /^[ \t]*tarnwik_layer\(/ {
      line = $0
      sub(/^[ \t]*tarnwik_layer\(/, "", line)
      sub(/\).*$/, "", line)
      n = split(line, f, /[ \t]+/)
      name = f[1]
      for (i = 2; i <= n; i++) {
        if (!(f[i] in known)) {
          printf "%s links %s, which is not a layer below it\n", name, f[i] > "/dev/stderr"
          bad = 1
        }
        reach[name, f[i]] = 1
        for (j = 1; j <= count; j++) if (reach[f[i], order[j]]) reach[name, order[j]] = 1
      }
      known[name] = 1
      order[++count] = name
    }
    END {
      if (bad) exit 1
      for (k = count; k >= 1; k--) {
        out = order[k] ":"
        for (j = k - 1; j >= 1; j--) if (reach[order[k], order[j]]) out = out " " order[j]
        print out
      }
    }' "$LAYERS"
}

# The layers a layer may include besides itself; status 1 for no layer.
allowed() {
  printf '%s\n' "$CLOSURE" | awk -v l="$1" '
    { name = $1; sub(/:$/, "", name) }
    name == l { sub(/^[^:]*:[ ]?/, ""); print; found = 1 }
    END { exit !found }'
}

# The table column, from the bottom layer up: "| `layer/` | ... | platform,
# errors |" reduced to "layer: the list, comma-separated" ("nothing of the
# project" when empty).
table() {
  printf '%s\n' "$CLOSURE" | sed -n '1!G;h;$p' | while IFS= read -r row; do
    layer=${row%%:*}
    may=$(printf '%s\n' "${row#*:}" | sed -E 's/^ //; s/ /, /g')
    echo "$layer: ${may:-nothing of the project}"
  done
}

check_doc() {
  doc=$1
  status=0
  got=$(sed -nE 's/^\| `([a-z_]+)\/` \|.*\| ([^|]*[^ |]) *\|$/\1: \2/p' "$doc")
  want=$(table)
  if [ "$got" != "$want" ]; then
    echo "$doc: the layer table's \"may include\" column differs from cmake/layers.cmake;"
    echo "expected these rows, in this order (scripts/check-layers.sh --table):"
    printf '%s\n' "$want"
    echo "found:"
    printf '%s\n' "$got"
    status=1
  fi
  return $status
}

check() {
  src=$1
  status=0
  for dir in "$src"/*/; do
    layer=$(basename "$dir")
    if ! may=$(allowed "$layer"); then
      echo "$src/$layer/ is no layer: add it to cmake/layers.cmake"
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
  table | sed -E 's/^([^:]*): (.*)$/| `\1\/` | owns | \2 |/' > "$tmp/good.md"
  if ! check_doc "$tmp/good.md" > "$tmp/out"; then
    echo "self-test: a table of the layers as linked failed:"; cat "$tmp/out"; failed=1
  fi
  sed 's/^\(| `formats\/` | owns |\).*/\1 screen, platform, errors |/' "$tmp/good.md" > "$tmp/wrong.md"
  if cmp -s "$tmp/good.md" "$tmp/wrong.md" || check_doc "$tmp/wrong.md" > "$tmp/out"; then
    echo "self-test: a table row that differs from the links passed"; failed=1
  fi
  [ $failed = 0 ] && echo "self-test: the layer check passes downward and fails upward includes"
  return $failed
}

CLOSURE=$(closure)
case "${1:-}" in
  --self-test) self_test ;;
  --table) table ;;
  --doc)
    if check_doc "$2"; then echo "layers: the table of $2 matches cmake/layers.cmake"; else exit 1; fi ;;
  *)
    src=${1:-$(dirname "$0")/../src}
    if check "$src"; then echo "layers: every include under $src points down"; else exit 1; fi ;;
esac
