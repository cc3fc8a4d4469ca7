#!/usr/bin/env bash
# bench.sh BUILD SCRATCH: the benchmark behind `make bench`. Generates the
# default board (10,000 users, 100,000 calls: about a million log records) and
# a quarter-size one in SCRATCH, runs tarncx node 1 on each headless and
# prints, from the same run: wall time, CPU time, peak resident memory, log
# records per second, the floor (bench_floor: reading the log and the USERS
# file sequentially plus writing as many rows as the run stores into a fresh
# SQLite file of the same schema in batched transactions) and the ratio run /
# floor. Then the default board once more on the terminal backend in a tmux
# session of 80 x 25, against the headless wall time. Reports only: it does
# not fail on a figure.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
scratch=$(cd "$2" && pwd)
export TARNWIK='C:\TARNWIK' TARNWIK_NOWAIT=1

make_board() {  # make_board DIR USERS CALLS
  rm -rf "$1"
  "$build/make_bench_board" "$1" --users "$2" --calls "$3"
  cp "$build/Tarnwik.dat" "$1/TARNWIK/"
}

field() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# headless BOARD LABEL: one headless run and its floor; sets run_wall.
headless() {
  local board=$1 label=$2 out="$scratch/$2.run"
  local users records stored
  users=$(field users "$board/board.txt")
  records=$(field records "$board/board.txt")
  stored=$(field stored_calls "$board/board.txt")
  rm -f "$out"
  (cd "$board/PCB/GEN" && TARNWIK_DRIVES="C=$board" TARNWIK_SCREEN=none \
     "$build/bench_run" "$out" "$build/tarncx" 1 > /dev/null) || {
    echo "bench: tarncx ended with exit code $(awk '{print $6}' "$out" 2>/dev/null)" >&2
    exit 1
  }
  local floor
  floor=$("$build/bench_floor" "$board" $((users + stored)))
  read -r wall cpu user sys rss code < "$out"
  read -r read_s write_s floor_s bytes rows <<< "$floor"
  run_wall=$wall
  awk -v label="$label" -v users="$users" -v records="$records" -v stored="$stored" \
      -v wall="$wall" -v cpu="$cpu" -v user="$user" -v sys="$sys" -v rss="$rss" \
      -v read_s="$read_s" -v write_s="$write_s" -v floor_s="$floor_s" -v rows="$rows" 'BEGIN {
    printf "%s board: %d users, %d log records, %d stored calls\n", label, users, records, stored
    printf "  wall time          %8.3f s\n", wall
    printf "  CPU time           %8.3f s (user %.3f, system %.3f)\n", cpu, user, sys
    printf "  peak resident      %8.1f MB\n", rss / 1024
    printf "  log records / s    %8.0f\n", records / wall
    printf "  floor              %8.3f s (read %.3f + write %d rows %.3f)\n", floor_s, read_s, rows, write_s
    printf "  run / floor        %8.2f\n", wall / floor_s
  }'
  echo "$label $wall $cpu $rss $floor_s" >> "$scratch/summary.txt"
}

rm -f "$scratch/summary.txt"
echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)," \
     "$(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo) memory"
echo "Generating boards in $scratch ..."
make_board "$scratch/default" 10000 100000
make_board "$scratch/quarter" 2500 25000
rm -rf "$scratch/terminal"; cp -a "$scratch/default" "$scratch/terminal"
echo

headless "$scratch/quarter" quarter
quarter_rss=$(awk '$1 == "quarter" {print $4}' "$scratch/summary.txt")
echo
headless "$scratch/default" default
default_wall=$run_wall
default_rss=$(awk '$1 == "default" {print $4}' "$scratch/summary.txt")
awk -v q="$quarter_rss" -v d="$default_rss" 'BEGIN {
  printf "  memory full / quarter %5.2f\n", d / q }'
echo

if command -v tmux > /dev/null; then
  out="$scratch/terminal.run"
  rm -f "$out"
  session="tarnbench-$$"
  socket="$scratch/tmux.sock"
  tmux -S "$socket" new-session -d -s "$session" -x 80 -y 25 \
    "cd '$scratch/terminal/PCB/GEN' && TARNWIK_DRIVES='C=$scratch/terminal' TERM=screen \
     '$build/bench_run' '$out' '$build/tarncx' 1; sleep 1"
  for _ in $(seq 1 600); do [[ -e "$out" ]] && break; sleep 0.5; done
  tmux -S "$socket" kill-server 2> /dev/null || true
  rm -f "$socket"
  if [[ -e "$out" ]]; then
    read -r wall cpu user sys rss code < "$out"
    awk -v wall="$wall" -v cpu="$cpu" -v rss="$rss" -v headless="$default_wall" -v code="$code" 'BEGIN {
      printf "default board on the terminal (tmux, 80 x 25), exit code %d\n", code
      printf "  wall time          %8.3f s (CPU %.3f s, peak resident %.1f MB)\n", wall, cpu, rss / 1024
      printf "  terminal / headless %7.3f\n", wall / headless
    }'
  else
    echo "terminal run did not finish within 5 minutes"
  fi
else
  echo "tmux not installed: terminal run skipped"
fi
