#!/usr/bin/env bash
# bench.sh BUILD SCRATCH: the benchmark behind `make bench`. Generates the
# default board (10,000 users, 100,000 calls: about a million log records) and
# a quarter-size one in SCRATCH, runs tarncx node 1 on each headless and
# prints, from the same run: wall time, CPU time, peak resident memory, log
# records per second, the floor (bench_floor: reading the log and the USERS
# file sequentially plus writing as many rows as the run stores into a fresh
# SQLite file of the same schema in batched transactions) and the ratio run /
# floor. Then the default board once more on the terminal backend in a tmux
# session of 80 x 25, against the headless wall time. Each figure is the best
# (lowest wall time) of BENCH_REPEAT runs (default 3), each on a fresh copy of
# the board, so that other work on the machine disturbs it less. Reports
# only: it does not fail on a figure.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
scratch=$(cd "$2" && pwd)
repeat=${BENCH_REPEAT:-3}
export TARNWIK='C:\TARNWIK' TARNWIK_NOWAIT=1

make_board() {  # make_board DIR USERS CALLS
  rm -rf "$1"
  "$build/make_bench_board" "$1" --users "$2" --calls "$3"
  cp "$build/Tarnwik.dat" "$1/TARNWIK/"
}

field() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# fresh PRISTINE WORK: WORK becomes a copy of the board as generated.
fresh() { rm -rf "$2"; cp -a "$1" "$2"; }

# best OUT...: the line with the lowest first field.
best() { sort -g "$@" | head -n 1; }

# headless BOARD LABEL: the best of $repeat headless runs and floors; sets
# run_wall.
headless() {
  local board=$1 label=$2 work="$scratch/work"
  local users records stored
  users=$(field users "$board/board.txt")
  records=$(field records "$board/board.txt")
  stored=$(field stored_calls "$board/board.txt")
  rm -f "$scratch/$label".run.* "$scratch/$label".floor.*
  for i in $(seq 1 "$repeat"); do
    fresh "$board" "$work"
    (cd "$work/PCB/GEN" && TARNWIK_DRIVES="C=$work" TARNWIK_SCREEN=none \
       "$build/bench_run" "$scratch/$label.run.$i" "$build/tarncx" 1 > /dev/null) || {
      echo "bench: tarncx ended with exit code $(awk '{print $6}' "$scratch/$label.run.$i")" >&2
      exit 1
    }
    # The floor's third field first, so that best() picks by it.
    "$build/bench_floor" "$work" $((users + stored)) |
      awk '{ print $3, $1, $2, $4, $5 }' > "$scratch/$label.floor.$i"
  done
  read -r wall cpu user sys rss code < <(best "$scratch/$label".run.*)
  read -r floor_s read_s write_s bytes rows < <(best "$scratch/$label".floor.*)
  run_wall=$wall
  awk -v label="$label" -v users="$users" -v records="$records" -v stored="$stored" \
      -v wall="$wall" -v cpu="$cpu" -v user="$user" -v sys="$sys" -v rss="$rss" \
      -v read_s="$read_s" -v write_s="$write_s" -v floor_s="$floor_s" -v rows="$rows" \
      -v repeat="$repeat" 'BEGIN {
    printf "%s board: %d users, %d log records, %d stored calls (best of %d)\n", label, users, records, stored, repeat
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
  session="tarnbench-$$"
  socket="$scratch/tmux.sock"
  rm -f "$scratch"/terminal.run.*
  for i in $(seq 1 "$repeat"); do
    fresh "$scratch/default" "$scratch/work"
    out="$scratch/terminal.run.$i"
    tmux -S "$socket" new-session -d -s "$session" -x 80 -y 25 \
      "cd '$scratch/work/PCB/GEN' && TARNWIK_DRIVES='C=$scratch/work' TERM=screen \
       '$build/bench_run' '$out' '$build/tarncx' 1; sleep 1"
    for _ in $(seq 1 600); do [[ -e "$out" ]] && break; sleep 0.5; done
    tmux -S "$socket" kill-server 2> /dev/null || true
    rm -f "$socket"
  done
  if ls "$scratch"/terminal.run.* > /dev/null 2>&1; then
    read -r wall cpu user sys rss code < <(best "$scratch"/terminal.run.*)
    awk -v wall="$wall" -v cpu="$cpu" -v rss="$rss" -v headless="$default_wall" -v code="$code" \
        -v repeat="$repeat" 'BEGIN {
      printf "default board on the terminal (tmux, 80 x 25, best of %d), exit code %d\n", repeat, code
      printf "  wall time          %8.3f s (CPU %.3f s, peak resident %.1f MB)\n", wall, cpu, rss / 1024
      printf "  terminal / headless %7.3f\n", wall / headless
    }'
  else
    echo "terminal run did not finish within 5 minutes"
  fi
else
  echo "tmux not installed: terminal run skipped"
fi
rm -rf "$scratch/work"
