#!/usr/bin/env bash
# bench_nodes.sh BUILD SCRATCH [REPEAT]: nodes of one board run together.
# A board of 10,000 users and BENCH_NODES nodes (default 8) that share the
# USERS file and CallerID.MDB, each node with a caller log of its own of about
# 100,000 records (9,100 calls, no marker). The nodes run headless on the real
# clock (a permission-denied retry waits its real 5 seconds), once all started
# together and once one after another, each on a fresh copy of the board;
# then each node's log gets 100 new calls and the same is done again on the
# boards as the first runs left them. Prints the wall time of each way, the
# ratio together / one after another (median of the REPEAT pairs, default 3)
# and the permission-denied retries the nodes made (from TARNWIK_TRACE).
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
scratch=$(cd "$2" && pwd)
repeat=${3:-3}
nodes=${BENCH_NODES:-8}
export TARNWIK='C:\TARNWIK'
unset TARNWIK_NOWAIT

board="$scratch/board"  # as generated
gen="$scratch/gen"      # the generator's board, whose log grows
rm -rf "$board" "$gen"
"$build/make_bench_board" "$board" --users 10000 --calls 9100 > /dev/null
cp "$build/Tarnwik.dat" "$board/TARNWIK/"
cp -a "$board" "$gen"
for k in $(seq 2 "$nodes"); do
  mkdir -p "$board/PCB/NODE$k"
  # Line 91 of PCBoard.dat is the node's suffix of the caller log's name.
  awk -v k="$k" 'NR == 91 { print k "\r"; next } { print }' \
    "$board/PCB/NODE1/PCBoard.dat" > "$board/PCB/NODE$k/PCBoard.dat"
  printf '%-4s%-50s%-33s' "$k" "C:\\PCB\\NODE$k" "BENCH NODE $k" >> "$board/TARNWIK/Tarnwik.cfg"
  # The next 9,100 calls of the board's history, after the log's first line.
  before=$(stat -c %s "$gen/PCB/MAIN/CALLER1")
  "$build/make_bench_board" "$gen" --users 10000 --calls 9100 --append 9100
  { head -c 64 "$board/PCB/MAIN/CALLER1"; tail -c +$((before + 1)) "$gen/PCB/MAIN/CALLER1"; } \
    > "$board/PCB/MAIN/CALLER$k"
done

now() { date +%s.%N; }

# run_node WORK K: one headless run of node K.
run_node() {
  (cd "$1/PCB/GEN" && TARNWIK_DRIVES="C=$1" TARNWIK_SCREEN=none TARNWIK_TRACE="$1/trace.$2" \
     "$build/bench_run" "$1/run.$2" "$build/tarncx" "$2" > /dev/null) || {
    echo "bench_nodes: node $2 ended with exit code $(awk '{print $6}' "$1/run.$2")" >&2
    exit 1
  }
}

# together WORK / apart WORK: prints the wall time of the nodes' runs.
together() {
  local start k
  start=$(now)
  for k in $(seq 1 "$nodes"); do run_node "$1" "$k" & done
  wait
  awk -v s="$start" -v e="$(now)" 'BEGIN { print e - s }'
}
apart() {
  local start k
  start=$(now)
  for k in $(seq 1 "$nodes"); do run_node "$1" "$k"; done
  awk -v s="$start" -v e="$(now)" 'BEGIN { print e - s }'
}

# retries WORK: the permission-denied retries the runs on WORK made.
retries() { cat "$1"/trace.* 2> /dev/null | grep -c '^wait-seconds' || true; }

# more_calls WORK: 100 new calls in each node's log.
more_calls() {
  local k
  for k in $(seq 1 "$nodes"); do
    cp "$1/PCB/MAIN/CALLER$k" "$gen/PCB/MAIN/CALLER1"
    "$build/make_bench_board" "$gen" --users 10000 --calls 9100 --append 100
    cp "$gen/PCB/MAIN/CALLER1" "$1/PCB/MAIN/CALLER$k"
    rm -f "$1/trace.$k"
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rm -f "$scratch"/*.times
for i in $(seq 1 "$repeat"); do
  rm -rf "$scratch/t" "$scratch/a"
  cp -a "$board" "$scratch/t"
  cp -a "$board" "$scratch/a"
  # The pair's order alternates, so that neither way gains from going second.
  if (( i % 2 )); then
    t=$(together "$scratch/t"); a=$(apart "$scratch/a")
  else
    a=$(apart "$scratch/a"); t=$(together "$scratch/t")
  fi
  echo "$t $a $(retries "$scratch/t") $(retries "$scratch/a")" >> "$scratch/full.times"
  more_calls "$scratch/t"
  more_calls "$scratch/a"
  if (( i % 2 )); then
    t=$(together "$scratch/t"); a=$(apart "$scratch/a")
  else
    a=$(apart "$scratch/a"); t=$(together "$scratch/t")
  fi
  echo "$t $a $(retries "$scratch/t") $(retries "$scratch/a")" >> "$scratch/more.times"
done

for kind in full more; do
  f="$scratch/$kind.times"
  label="full logs (about 100,000 records each)"
  [[ $kind == more ]] && label="100 new calls each"
  ratio=$(awk '{ print $1 / $2 }' "$f" | median)
  awk -v label="$label" -v nodes="$nodes" -v ratio="$ratio" -v repeat="$repeat" '
    { t += $1; a += $2; r += $3 + $4; if (NR == 1 || $1 < bt) bt = $1; if (NR == 1 || $2 < ba) ba = $2 }
    END {
      printf "%d nodes, %s (%d pairs)\n", nodes, label, repeat
      printf "  together           %8.3f s (best)\n", bt
      printf "  one after another  %8.3f s (best)\n", ba
      printf "  together / apart   %8.2f (median of the pairs; target <= 1.1)\n", ratio
      printf "  permission-denied retries %d (all runs; target 0)\n", r
    }' "$f"
done
rm -rf "$scratch/t" "$scratch/a"
