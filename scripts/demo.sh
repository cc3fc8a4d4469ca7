#!/usr/bin/env bash
# demo.sh [BUILD]: writes the demo board into ./demo/ (scratch, rebuilt on
# every call) with BUILD's tarncfg demo and runs the caller-ID utility on it:
# node 2 first, quietly (the earlier day's calls, so the database has last
# numbers to compare with), then node 1 on the terminal, and shows the three
# bulletins through tarncfg view. Without a terminal node 1 runs headless too.
# BUILD defaults to build/.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
demo="$top/demo"
root="$demo/C"          # drive C: of the board
run_dir="$root/PCB/GEN" # CallerID.MDB and the bulletins go here

for f in "$build/tarncx" "$build/tarncfg" "$build/Tarnwik.dat"; do
  if [[ ! -e "$f" ]]; then
    echo "demo: $f is missing; run 'make demo' (or 'make build') first" >&2
    exit 1
  fi
done

rm -rf "$demo"
mkdir -p "$demo"
"$build/tarncfg" demo "$root" > "$demo/tarncfg-demo.txt"

export TARNWIK='C:\TARNWIK'
export TARNWIK_DRIVES="C=$root"
cd "$run_dir"

echo
echo "Node 2 (the earlier day), headless ..."
status=0
TARNWIK_SCREEN=none TARNWIK_NOWAIT=1 "$build/tarncx" 2 || status=$?
if [[ $status -ne 0 ]]; then
  echo "demo: tarncx 2 ended with exit code $status" >&2
  exit "$status"
fi

if [[ -t 1 ]]; then
  echo "Node 1 (the later day) ..."
  sleep 1
fi
status=0
"$build/tarncx" 1 || status=$?
echo
if [[ $status -ne 0 ]]; then
  echo "demo: tarncx 1 ended with exit code $status (error log: $root/PCB/NODE1/TARNWIK.ERR)" >&2
  exit "$status"
fi

"$build/tarncfg" view Blocked.BLT NotAvl.BLT NoMatch.blt
"$build/tarncfg" view --html "$demo/bulletins.html" Blocked.BLT NotAvl.BLT NoMatch.blt > /dev/null
echo
echo "Bulletins:     $run_dir/Blocked.BLT, NotAvl.BLT, NoMatch.blt"
echo "As a page:     $demo/bulletins.html (open it in a browser)"
echo "Database:      $run_dir/CallerID.MDB  (sqlite3 CallerID.MDB 'select * from Table1')"
echo "Caller logs:   $root/PCB/MAIN/CALLER1, CALLER2 (a marker line appended to each)"
