#!/usr/bin/env bash
# golden.sh BUILD OUT: runs BUILD/tarncx on fixture boards (the demo board and
# small generated boards, several runs each with calls appended between runs)
# and keeps in OUT, after every run, the bulletins, the caller log and Table1
# (rowid and every column). Two OUT directories made by two builds compare
# with `diff -r`: the outputs are byte for byte the same or they are not.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
rm -rf "$out"; mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TARNWIK='C:\TARNWIK' TARNWIK_SCREEN=none TARNWIK_NOWAIT=1

keep() {  # keep BOARD_ROOT LOG TAG
  local gen="$1/PCB/GEN" dest="$out/$3"
  mkdir -p "$dest"
  for b in Blocked.BLT NotAvl.BLT NoMatch.blt; do cp "$gen/$b" "$dest/$b"; done
  cp "$1/PCB/MAIN/$2" "$dest/$2"
  sqlite3 "$gen/CallerID.MDB" "SELECT rowid, * FROM Table1 ORDER BY rowid" > "$dest/Table1.txt"
}

run_node() {  # run_node BOARD_ROOT NODE
  (cd "$1/PCB/GEN" && TARNWIK_DRIVES="C=$1" "$build/tarncx" "$2" > /dev/null)
}

# The demo board: node 2, then node 1, then node 1 again with nothing new.
demo="$scratch/demo"
"$build/make_demo_board" "$demo" > /dev/null
cp "$build/Tarnwik.dat" "$demo/TARNWIK/"
run_node "$demo" 2; keep "$demo" CALLER2 demo-1
run_node "$demo" 1; keep "$demo" CALLER1 demo-2
run_node "$demo" 1; keep "$demo" CALLER1 demo-3

# Generated boards: several seeds and shapes, four runs each with calls
# appended between the runs.
board() {  # board TAG OPTIONS...
  local tag=$1; shift
  local root="$scratch/$tag"
  "$build/make_bench_board" "$root" "$@"
  cp "$build/Tarnwik.dat" "$root/TARNWIK/"
  for r in 1 2 3 4; do
    run_node "$root" 1; keep "$root" CALLER1 "$tag-$r"
    "$build/make_bench_board" "$root" "$@" --append $((r * 37))
  done
}
board small-1 --seed 1 --users 300 --calls 2000
board small-2 --seed 2 --users 50 --calls 800 --blocked 0.3 --unavailable 0.2 --changed 0.4
board small-3 --seed 3 --users 1000 --calls 3000 --marker 1500 --unknown 0.2
board small-4 --seed 4 --users 5 --calls 100 --no-cid 0.5 --marker 0
