#!/usr/bin/env bash
# bench.sh BUILD SCRATCH: the benchmark behind `make bench`. Generates the
# default board (10,000 users, 100,000 calls: about a million log records) and
# a quarter-size one in SCRATCH, runs tarncx node 1 on each headless and
# prints, from the same run: wall time, CPU time, peak resident memory, log
# records per second, the floor (bench_floor: reading the log and the USERS
# file sequentially plus writing as many rows as the run stores into a fresh
# SQLite file of the same schema in batched transactions) and the ratio run /
# floor. Then the default board once more on the terminal backend in a tmux
# session of 80 x 25, against a headless run made next to it. Each figure
# is the best (lowest wall time) of BENCH_REPEAT runs (default 3), each on a
# fresh copy of the board; each ratio is the median of the ratios of the
# pairs measured one right after the other, so that other work on the
# machine disturbs them less. Then: a board of 100,000 users; the run after
# 100 new calls on the default board as a full run left it, and the run after
# 100 more (the fixed cost of a run) with its floor (bench_repeated_floor);
# eight nodes of one board started together against the same eight run one
# after another, with real waits; and the default board on a PostgreSQL
# server when one can be started (bench/bench_server.sh). Each figure is
# printed with its target. Reports only: it does not fail on a figure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
scratch=$(cd "$2" && pwd)
repeat=${BENCH_REPEAT:-3}
unset TMUX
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

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run_headless WORK OUT: one headless run of node 1 on the board WORK.
run_headless() {
  (cd "$1/PCB/GEN" && TARNWIK_DRIVES="C=$1" TARNWIK_SCREEN=none \
     "$build/bench_run" "$2" "$build/tarncx" 1 > /dev/null) || {
    echo "bench: tarncx ended with exit code $(awk '{print $6}' "$2")" >&2
    exit 1
  }
}

# headless BOARD LABEL: the best of $repeat headless runs and floors; sets
# run_wall.
headless() {
  local board=$1 label=$2 work="$scratch/work"
  local users records stored
  users=$(field users "$board/board.txt")
  records=$(field records "$board/board.txt")
  stored=$(field stored_calls "$board/board.txt")
  rm -f "$scratch/$label".run.* "$scratch/$label".floor.* "$scratch/$label.ratios"
  for i in $(seq 1 "$repeat"); do
    fresh "$board" "$work"
    run_headless "$work" "$scratch/$label.run.$i"
    # The floor's third field first, so that best() picks by it.
    "$build/bench_floor" "$work" $((users + stored)) |
      awk '{ print $3, $1, $2, $4, $5 }' > "$scratch/$label.floor.$i"
    awk 'NR == FNR { w = $1; next } { print w / $1 }' "$scratch/$label.run.$i" \
      "$scratch/$label.floor.$i" >> "$scratch/$label.ratios"
  done
  read -r wall cpu user sys rss code < <(best "$scratch/$label".run.*)
  read -r floor_s read_s write_s bytes rows < <(best "$scratch/$label".floor.*)
  local ratio
  ratio=$(median < "$scratch/$label.ratios")
  run_wall=$wall
  awk -v label="$label" -v users="$users" -v records="$records" -v stored="$stored" \
      -v wall="$wall" -v cpu="$cpu" -v user="$user" -v sys="$sys" -v rss="$rss" \
      -v read_s="$read_s" -v write_s="$write_s" -v floor_s="$floor_s" -v rows="$rows" \
      -v repeat="$repeat" -v ratio="$ratio" 'BEGIN {
    printf "%s board: %d users, %d log records, %d stored calls (best of %d)\n", label, users, records, stored, repeat
    printf "  wall time          %8.3f s\n", wall
    printf "  CPU time           %8.3f s (user %.3f, system %.3f)\n", cpu, user, sys
    printf "  peak resident      %8.1f MB\n", rss / 1024
    printf "  log records / s    %8.0f\n", records / wall
    printf "  floor              %8.3f s (read %.3f + write %d rows %.3f)\n", floor_s, read_s, rows, write_s
    printf "  run / floor        %8.2f (median of the pairs; best run / best floor %.2f)\n", ratio, wall / floor_s
  }'
  echo "$label $wall $cpu $rss $floor_s" >> "$scratch/summary.txt"
}

# append_calls BOARD_DIR N LOG...: appends N new calls to each caller log
# (host paths) as make_bench_board --append does to BOARD_DIR's CALLER1.
append_calls() {
  local dir=$1 n=$2 log
  shift 2
  for log in "$@"; do
    [[ "$log" -ef "$dir/PCB/MAIN/CALLER1" ]] || cp "$log" "$dir/PCB/MAIN/CALLER1"
    "$build/make_bench_board" "$dir" --users "$(field users "$dir/board.txt")" \
      --calls "$(field calls "$dir/board.txt")" --append "$n"
    [[ "$log" -ef "$dir/PCB/MAIN/CALLER1" ]] || cp "$dir/PCB/MAIN/CALLER1" "$log"
  done
}

rm -f "$scratch/summary.txt"
echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)," \
     "$(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo) memory"
echo "Generating boards in $scratch ..."
make_board "$scratch/default" 10000 100000
make_board "$scratch/quarter" 2500 25000
make_board "$scratch/large" 100000 100000
echo

headless "$scratch/quarter" quarter
quarter_rss=$(awk '$1 == "quarter" {print $4}' "$scratch/summary.txt")
echo
headless "$scratch/default" default
echo "  (target: run / floor <= 1.1)"
default_wall=$run_wall
default_rss=$(awk '$1 == "default" {print $4}' "$scratch/summary.txt")
awk -v q="$quarter_rss" -v d="$default_rss" 'BEGIN {
  printf "  memory full / quarter %5.2f (target <= 1.10)\n", d / q }'
echo

headless "$scratch/large" large
echo "  Table1 rows $(sqlite3 "$scratch/work/PCB/GEN/CallerID.MDB" "SELECT count(*) FROM Table1")," \
     "distinct user names $(sqlite3 "$scratch/work/PCB/GEN/CallerID.MDB" \
       "SELECT count(DISTINCT FullName) FROM Table1") (targets: run / floor <= 1.5, peak <= 64 MB)"
echo

# The fixed cost: a run after 100 new calls, on the board as a full run left
# it, against that full run ("again": its load rewrites PHONE1 for every user
# the full run stored a call of); then 100 calls more and a run once again
# ("repeated": what a run every few minutes pays, the board settled). Right
# before the repeated run, its floor on a copy of the board
# (bench_repeated_floor: the log, USERS, the rows of the 100 calls no run has
# stored yet written, Table1 read once in name order, the three bulletins
# replaced, the close). The run scans 200 calls, the 100 the previous run
# stored too; their rows are written again with what they hold.
rm -f "$scratch"/again.run.* "$scratch"/again.ratios "$scratch"/repeated.run.* \
  "$scratch"/repeated.ratios "$scratch"/repeated.floor.* "$scratch"/repeated.floor_ratios \
  "$scratch"/repeated.floor_full
for i in $(seq 1 "$repeat"); do
  fresh "$scratch/default" "$scratch/work"
  run_headless "$scratch/work" "$scratch/full.run.$i"
  append_calls "$scratch/work" 100 "$scratch/work/PCB/MAIN/CALLER1"
  run_headless "$scratch/work" "$scratch/again.run.$i"
  append_calls "$scratch/work" 100 "$scratch/work/PCB/MAIN/CALLER1"
  fresh "$scratch/work" "$scratch/floorwork"
  "$build/bench_repeated_floor" "$scratch/floorwork" 100 > "$scratch/repeated.floor.$i"
  rm -rf "$scratch/floorwork"
  run_headless "$scratch/work" "$scratch/repeated.run.$i"
  for kind in again repeated; do
    awk 'NR == FNR { f = $1; next } { print $1 / f }' "$scratch/full.run.$i" \
      "$scratch/$kind.run.$i" >> "$scratch/$kind.ratios"
  done
  awk 'NR == FNR { f = $1; next } { print $1 / f }' "$scratch/repeated.floor.$i" \
    "$scratch/repeated.run.$i" >> "$scratch/repeated.floor_ratios"
  awk 'NR == FNR { f = $1; next } { print $1 / f }' "$scratch/full.run.$i" \
    "$scratch/repeated.floor.$i" >> "$scratch/repeated.floor_full"
done
for kind in again repeated; do
  read -r wall cpu user sys rss code < <(best "$scratch"/$kind.run.*)
  awk -v wall="$wall" -v cpu="$cpu" -v rss="$rss" -v ratio="$(median < "$scratch/$kind.ratios")" \
      -v repeat="$repeat" -v kind="$kind" 'BEGIN {
    if (kind == "again") printf "default board, run after 100 new calls (best of %d)\n", repeat
    else printf "default board, the next run after 100 more (best of %d)\n", repeat
    printf "  wall time          %8.3f s (CPU %.3f s, peak resident %.1f MB)\n", wall, cpu, rss / 1024
    printf "  %-8s / full run %8.3f (median of the pairs; target <= 0.05)\n", kind, ratio
  }'
done
read -r floor_s log_s users_s write_s read_s bulletins_s close_s log_bytes rows _ \
  < <(best "$scratch"/repeated.floor.*)
awk -v floor_s="$floor_s" -v log_s="$log_s" -v users_s="$users_s" -v write_s="$write_s" \
    -v read_s="$read_s" -v bulletins_s="$bulletins_s" -v close_s="$close_s" -v rows="$rows" \
    -v log_mb="$log_bytes" -v ratio="$(median < "$scratch/repeated.floor_ratios")" \
    -v share="$(median < "$scratch/repeated.floor_full")" -v repeat="$repeat" 'BEGIN {
  printf "  floor of the repeated run %5.1f ms: log (%.1f MB) %.1f, USERS %.1f, %d rows written %.1f,\n", floor_s * 1000, log_mb / 1048576, log_s * 1000, users_s * 1000, rows, write_s * 1000
  printf "                  Table1 read in name order %.1f, bulletins %.1f, close %.1f (best of %d)\n", read_s * 1000, bulletins_s * 1000, close_s * 1000, repeat
  printf "  repeated / its floor %8.2f (median of the pairs)\n", ratio
  printf "  its floor / full run %8.3f (median of the pairs: the least the target could be)\n", share
}'
echo

"$here/bench_nodes.sh" "$build" "$scratch/nodes" "$repeat"
echo

"$here/bench_server.sh" "$build" "$scratch" "$repeat" || echo "server store: not measured"
echo

if command -v tmux > /dev/null; then
  session="tarnbench-$$"
  socket="$scratch/tmux.sock"
  rm -f "$scratch"/terminal.run.* "$scratch"/terminal.ratios
  # term_run OUT: one run on the terminal backend in a tmux session.
  term_run() {
    fresh "$scratch/default" "$scratch/work"
    tmux -S "$socket" new-session -d -s "$session" -x 80 -y 25 \
      "cd '$scratch/work/PCB/GEN' && TARNWIK_DRIVES='C=$scratch/work' TERM=screen \
       '$build/bench_run' '$1' '$build/tarncx' 1; sleep 1"
    for _ in $(seq 1 600); do [[ -e "$1" ]] && break; sleep 0.5; done
    tmux -S "$socket" kill-server 2> /dev/null || true
    rm -f "$socket"
  }
  for i in $(seq 1 "$repeat"); do
    out="$scratch/terminal.run.$i"
    # The pair's order alternates, so that neither run gains from going second.
    if (( i % 2 )); then
      fresh "$scratch/default" "$scratch/work"
      run_headless "$scratch/work" "$scratch/pair.run.$i"
      term_run "$out"
    else
      term_run "$out"
      fresh "$scratch/default" "$scratch/work"
      run_headless "$scratch/work" "$scratch/pair.run.$i"
    fi
    [[ -e "$out" ]] && awk 'NR == FNR { h = $1; next } { print $1 / h }' "$scratch/pair.run.$i" \
      "$out" >> "$scratch/terminal.ratios"
  done
  if ls "$scratch"/terminal.run.* > /dev/null 2>&1; then
    read -r wall cpu user sys rss code < <(best "$scratch"/terminal.run.*)
    ratio=$(median < "$scratch/terminal.ratios")
    # CPU time, less disturbed by other work on the machine than wall time.
    head_cpu=$(awk '{ print $2 }' "$scratch"/pair.run.* | sort -g | head -n 1)
    term_cpu=$(awk '{ print $2 }' "$scratch"/terminal.run.* | sort -g | head -n 1)
    awk -v wall="$wall" -v cpu="$cpu" -v rss="$rss" -v ratio="$ratio" -v code="$code" \
        -v repeat="$repeat" -v head_cpu="$head_cpu" -v term_cpu="$term_cpu" 'BEGIN {
      printf "default board on the terminal (tmux, 80 x 25, best of %d), exit code %d\n", repeat, code
      printf "  wall time          %8.3f s (CPU %.3f s, peak resident %.1f MB)\n", wall, cpu, rss / 1024
      printf "  terminal / headless %7.3f wall (median of the pairs, each with a headless run next to it)\n", ratio
      printf "                      %7.3f CPU (least CPU time of each kind)\n", term_cpu / head_cpu
    }'
  else
    echo "terminal run did not finish within 5 minutes"
  fi
else
  echo "tmux not installed: terminal run skipped"
fi
rm -rf "$scratch/work"
