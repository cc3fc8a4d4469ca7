#!/usr/bin/env bash
# bench.sh BUILD SCRATCH: the benchmark behind `make bench`. Generates the
# benchmark boards in SCRATCH: the default board (10,000 users, 100,000 calls:
# about a million log records), a quarter-size one, a board of 100,000 users
# with the same log and, with BENCH_MILLION=1, a board of 1,000,000 users and
# 365,000 calls (about 4 million records; 0.6 GB, about 30 s a run, so about
# 5 minutes more at BENCH_REPEAT=5: off by default). On each it runs tarncx
# node 1 headless and prints, from the same rounds: wall time, CPU time, peak
# resident memory, log records per second, the cost per Table1 row, the floor
# (bench_floor: only what no correct run can skip, given the run's outputs;
# after each floor the floor's board is compared with the run's, Table1,
# bulletins and log byte for byte, and the benchmark stops when they differ)
# and the ratio run / floor, and a sysop's script doing the same job
# (bench/sysop_script.py) with the ratio script / tarncx. Then a one-call
# board against the least SQLite program (bench_one_row); the run after 100
# new calls on the default board as a full run left it, and the run after 100
# more (the settled board) with its floor (bench_repeated_floor); BENCH_NODES
# nodes (default 32) of one board started together against the same run one
# after another, with real waits; the default board on a PostgreSQL server
# when one can be started (bench/bench_server.sh), and 2 ms away each way
# (bench/bench_latency.sh, as root: network namespaces, vde_switch and
# wirefilter) and its round trips per run, counted on the client
# (bench/bench_server_trips.sh, strace); the default board on the
# terminal backend in a tmux session of 80 x 25 against a headless run made
# next to it. Each figure is the best (lowest wall time) of BENCH_REPEAT runs
# (default 3), each on a fresh copy of the board; each ratio is the median of
# the ratios of the pairs measured one right after the other, so that other
# work on the machine disturbs them less. Each figure is printed with its
# target, and the end prints them all as one table. Reports only: it does not
# fail on a figure (only on a floor that does not do the run's work).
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

# target MEASURE TODAY TARGET: a line of the table printed at the end.
target() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >> "$scratch/targets.txt"; }

# table_dump DB: Table1 and the schema, every row with its row id.
table_dump() {
  sqlite3 "$1" "SELECT rowid, * FROM Table1 ORDER BY rowid; SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"
}

# same_outputs FLOOR RUN: stops the benchmark unless the floor left on its
# board exactly what the run left on its own: Table1 (rows, row ids, schema),
# the three bulletins and the caller log.
same_outputs() {
  local f
  for f in PCB/GEN/Blocked.BLT PCB/GEN/NotAvl.BLT PCB/GEN/NoMatch.blt PCB/MAIN/CALLER1; do
    cmp -s "$1/$f" "$2/$f" || { echo "bench: the floor's $f differs from the run's" >&2; exit 1; }
  done
  cmp -s <(table_dump "$1/PCB/GEN/CallerID.MDB") <(table_dump "$2/PCB/GEN/CallerID.MDB") || {
    echo "bench: the floor's Table1 differs from the run's" >&2
    exit 1
  }
}

# run_script WORK OUT: the sysop's script on the board WORK.
run_script() {
  "$build/bench_run" "$2" python3 "$here/sysop_script.py" "$1" > /dev/null || {
    echo "bench: the sysop's script ended with exit code $(awk '{print $6}' "$2")" >&2
    exit 1
  }
}

# ratio A B: A's first field over B's.
ratio() { awk 'NR == FNR { a = $1; next } { print a / $1 }' "$1" "$2"; }

# headless BOARD LABEL [REPEAT]: the best of REPEAT (default $repeat) rounds of
# a headless run, its floor and the sysop's script, each on a fresh copy of
# the board; sets run_wall and rows.
headless() {
  local board=$1 label=$2 n=${3:-$repeat} work="$scratch/work" floorwork="$scratch/floorwork"
  local scriptwork="$scratch/scriptwork" users records stored
  users=$(field users "$board/board.txt")
  records=$(field records "$board/board.txt")
  stored=$(field stored_calls "$board/board.txt")
  rm -f "$scratch/$label".run.* "$scratch/$label".floor.* "$scratch/$label".script.* \
    "$scratch/$label.ratios" "$scratch/$label.script_ratios"
  for i in $(seq 1 "$n"); do
    fresh "$board" "$work"
    run_headless "$work" "$scratch/$label.run.$i"
    fresh "$board" "$floorwork"
    "$build/bench_floor" "$floorwork" "$work" > "$scratch/$label.floor.$i"
    same_outputs "$floorwork" "$work"
    rm -rf "$floorwork"
    fresh "$board" "$scriptwork"
    run_script "$scriptwork" "$scratch/$label.script.$i"
    ratio "$scratch/$label.run.$i" "$scratch/$label.floor.$i" >> "$scratch/$label.ratios"
    ratio "$scratch/$label.script.$i" "$scratch/$label.run.$i" >> "$scratch/$label.script_ratios"
  done
  rows=$(sqlite3 "$work/PCB/GEN/CallerID.MDB" "SELECT count(*) FROM Table1")
  local script_rows
  script_rows=$(sqlite3 "$scriptwork/PCB/GEN/callerid.db" "SELECT count(*) FROM calls")
  rm -rf "$scriptwork"
  read -r wall cpu user sys rss code < <(best "$scratch/$label".run.*)
  read -r floor_s read_s table_s bulletins_s marker_s _ floor_rows bulletin_bytes _ \
    < <(best "$scratch/$label".floor.*)
  read -r script_wall script_cpu _ _ script_rss _ < <(best "$scratch/$label".script.*)
  local run_floor script_run
  run_floor=$(median < "$scratch/$label.ratios")
  script_run=$(median < "$scratch/$label.script_ratios")
  run_wall=$wall
  awk -v label="$label" -v users="$users" -v records="$records" -v stored="$stored" \
      -v wall="$wall" -v cpu="$cpu" -v user="$user" -v sys="$sys" -v rss="$rss" \
      -v read_s="$read_s" -v table_s="$table_s" -v bulletins_s="$bulletins_s" \
      -v marker_s="$marker_s" -v floor_s="$floor_s" -v rows="$rows" -v floor_rows="$floor_rows" \
      -v bulletin_bytes="$bulletin_bytes" -v repeat="$n" -v ratio="$run_floor" \
      -v script_wall="$script_wall" -v script_cpu="$script_cpu" -v script_rss="$script_rss" \
      -v script_rows="$script_rows" -v script_ratio="$script_run" 'BEGIN {
    printf "%s board: %d users, %d log records, %d stored calls, %d Table1 rows (best of %d)\n", label, users, records, stored, rows, repeat
    printf "  wall time          %8.3f s\n", wall
    printf "  CPU time           %8.3f s (user %.3f, system %.3f)\n", cpu, user, sys
    printf "  peak resident      %8.1f MB\n", rss / 1024
    printf "  log records / s    %8.0f\n", records / wall
    printf "  cost per Table1 row %7.1f us\n", wall / rows * 1e6
    printf "  floor              %8.3f s (read %.3f, Table1 %.3f, bulletins %.3f, marker %.4f)\n", floor_s, read_s, table_s, bulletins_s, marker_s
    printf "                     its outputs the run'"'"'s: %d rows, bulletins %d bytes, the log (checked)\n", floor_rows, bulletin_bytes
    printf "  run / floor        %8.2f (median of the pairs; best run / best floor %.2f)\n", ratio, wall / floor_s
    printf "  sysop'"'"'s script     %8.3f s (CPU %.3f s, peak resident %.1f MB, %d rows)\n", script_wall, script_cpu, script_rss / 1024, script_rows
    printf "  script / tarncx    %8.2f (median of the pairs; target >= 3)\n", script_ratio
  }'
  echo "$label $wall $cpu $rss $floor_s $rows $run_floor $script_run $users" >> "$scratch/summary.txt"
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

rm -f "$scratch/summary.txt" "$scratch/targets.txt"
echo "Machine: $(nproc) CPUs, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)," \
     "$(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo) memory;" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "Generating boards in $scratch ..."
make_board "$scratch/default" 10000 100000
make_board "$scratch/quarter" 2500 25000
make_board "$scratch/large" 100000 100000
million=${BENCH_MILLION:-0}
if [[ $million == 1 ]]; then make_board "$scratch/million" 1000000 365000; fi
echo

headless "$scratch/quarter" quarter
quarter_rss=$(awk '$1 == "quarter" {print $4}' "$scratch/summary.txt")
echo
headless "$scratch/default" default
echo "  (target: run / floor <= 1.5)"
default_wall=$run_wall
default_rss=$(awk '$1 == "default" {print $4}' "$scratch/summary.txt")
awk -v q="$quarter_rss" -v d="$default_rss" 'BEGIN {
  printf "  memory full / quarter %5.2f (target <= 1.10)\n", d / q }'
echo

headless "$scratch/large" large
echo "  distinct user names $(sqlite3 "$scratch/work/PCB/GEN/CallerID.MDB" \
       "SELECT count(DISTINCT FullName) FROM Table1") (target: run / floor <= 2.0)"
echo
if [[ $million == 1 ]]; then
  headless "$scratch/million" million
  echo "  (targets: run / floor <= 2.0, peak resident <= 64 MB)"
  echo
fi
awk '$1 != "quarter" { c = $2 / $6 * 1e6; if (lo == "" || c < lo) lo = c; if (c > hi) hi = c
                       line = line sprintf("%s%s %.1f us", sep, $1, c); sep = ", " }
     END { printf "cost per Table1 row: %s; highest / lowest %.2f (target <= 1.5)\n", line, hi / lo }' \
  "$scratch/summary.txt"
echo
for label in default large million; do
  awk -v l="$label" '$1 == l' "$scratch/summary.txt" | while read -r _ wall _ rss floor rows rf sr users; do
    lim="<= 2.0"; [[ $label == default ]] && lim="<= 1.5"
    target "full run / honest floor, $users users" \
      "$(awk -v r="$rf" -v w="$wall" -v f="$floor" 'BEGIN { printf "%.2f (%.3f s / %.3f s)", r, w, f }')" "$lim"
    target "a sysop's script / tarncx, $users users" "$(awk -v r="$sr" 'BEGIN { printf "%.2f", r }')" ">= 3"
    if [[ $label == million ]]; then
      target "peak RSS, $users users" "$(awk -v r="$rss" 'BEGIN { printf "%.1f MB", r / 1024 }')" "<= 64 MB"
    fi
  done
done
[[ $million == 1 ]] || target "1M users / 4M records (full run / floor, script, peak RSS)" "not run: BENCH_MILLION=1" "<= 2.0, >= 3, <= 64 MB"
target "cost per Table1 row, highest / lowest of the sizes run" \
  "$(awk '$1 != "quarter" { c = $2 / $6 * 1e6; if (lo == "" || c < lo) lo = c; if (c > hi) hi = c
                            line = line sprintf("%s%.0f", sep, c); sep = " / " }
          END { printf "%.2f (%s us)", hi / lo, line }' "$scratch/summary.txt")" "<= 1.5"

# Start-up: a one-call board against the least program that opens a SQLite
# file and writes a row (and one that only opens it), in pairs.
make_board "$scratch/onecall" 10 1
rm -f "$scratch"/one.*
for i in $(seq 1 $((repeat * 3))); do
  fresh "$scratch/onecall" "$scratch/work"
  run_headless "$scratch/work" "$scratch/one.run.$i"
  rm -f "$scratch/one.db"*
  "$build/bench_run" "$scratch/one.row.$i" "$build/bench_one_row" "$scratch/one.db" > /dev/null
  rm -f "$scratch/one.db"*
  "$build/bench_run" "$scratch/one.open.$i" "$build/bench_one_row" "$scratch/one.db" --open-only \
    > /dev/null
  ratio "$scratch/one.run.$i" "$scratch/one.row.$i" >> "$scratch/one.row_ratios"
  ratio "$scratch/one.run.$i" "$scratch/one.open.$i" >> "$scratch/one.open_ratios"
done
read -r one_wall one_cpu _ _ one_rss _ < <(best "$scratch"/one.run.*)
read -r row_wall _ _ _ row_rss _ < <(best "$scratch"/one.row.*)
read -r open_wall _ _ _ _ _ < <(best "$scratch"/one.open.*)
one_row=$(median < "$scratch/one.row_ratios")
awk -v w="$one_wall" -v c="$one_cpu" -v rss="$one_rss" -v rw="$row_wall" -v rrss="$row_rss" \
    -v ow="$open_wall" -v rr="$one_row" -v ro="$(median < "$scratch/one.open_ratios")" \
    -v n="$((repeat * 3))" 'BEGIN {
  printf "one-call board (best of %d)\n", n
  printf "  wall time          %8.1f ms (CPU %.1f ms, peak resident %.1f MB)\n", w * 1000, c * 1000, rss / 1024
  printf "  SQLite, open + table + row %5.1f ms (%.1f MB); open only %.1f ms\n", rw * 1000, rrss / 1024, ow * 1000
  printf "  run / open + row   %8.2f (median of the pairs; target <= 2.0); run / open only %.2f\n", rr, ro
}'
target "one-call board / a C++ program that opens one SQLite file and writes a row" \
  "$(awk -v r="$one_row" -v a="$one_wall" -v b="$row_wall" 'BEGIN { printf "%.2f (%.1f ms / %.1f ms)", r, a * 1000, b * 1000 }')" "<= 2.0"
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
  "$scratch"/repeated.floor_full "$scratch"/again.settled_ratios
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
  ratio "$scratch/again.run.$i" "$scratch/repeated.run.$i" >> "$scratch/again.settled_ratios"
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
  printf "  repeated / its floor %8.2f (median of the pairs; target <= 1.3)\n", ratio
  printf "  its floor / full run %8.3f (median of the pairs)\n", share
}'
again_settled=$(median < "$scratch/again.settled_ratios")
awk -v r="$again_settled" 'BEGIN { printf "  after 100 new calls / settled %6.2f (median of the pairs; target <= 1.3)\n", r }'
read -r settled_wall _ < <(best "$scratch"/repeated.run.*)
read -r again_wall _ < <(best "$scratch"/again.run.*)
target "settled repeated run / its floor" \
  "$(awk -v r="$(median < "$scratch/repeated.floor_ratios")" -v a="$settled_wall" -v b="$floor_s" 'BEGIN { printf "%.2f (%.1f ms / %.1f ms)", r, a * 1000, b * 1000 }')" "<= 1.3"
target "run after 100 new calls / settled repeated run" \
  "$(awk -v r="$again_settled" -v a="$again_wall" -v b="$settled_wall" 'BEGIN { printf "%.2f (%.1f ms / %.1f ms)", r, a * 1000, b * 1000 }')" "<= 1.3"
echo

BENCH_NODES=${BENCH_NODES:-32} "$here/bench_nodes.sh" "$build" "$scratch/nodes" "$repeat" |
  tee "$scratch/nodes.txt"
target "${BENCH_NODES:-32} nodes together / one after another (full logs; 100 new calls each)" \
  "$(awk '/together \/ apart/ { r = r s $4; s = "; " } /retries/ { n += $3 } END { print r ", " n " retries" }' "$scratch/nodes.txt")" \
  "<= 1.1, 0 retries"
echo

"$here/bench_server.sh" "$build" "$scratch" "$repeat" | tee "$scratch/server.txt" ||
  echo "server store: not measured"
target "server store / SQLite, full run, local (Unix socket; TCP to 127.0.0.1)" \
  "$(awk '/Unix socket  / { a = $(NF) } /TCP, localhost/ { b = $(NF) } END { print (a == "" ? "not measured" : a "; " b) }' "$scratch/server.txt")" \
  "(none: the 2 ms figures below)"
# The server a network away: 2 ms added each way (bench/bench_latency.sh:
# network namespaces joined by vde_switch and wirefilter; root only).
if "$here/bench_latency.sh" "$build" "$scratch" "$repeat" > "$scratch/latency.txt"; then
  cat "$scratch/latency.txt"
  target "server store with 2 ms added each way / SQLite, full and settled run" \
    "$(awk '$1 == "full" { f = $11 } $1 == "settled" { s = $11 } END { sub(",", "", f); sub(",", "", s); print f " and " s }' "$scratch/latency.txt")" \
    "<= 1.5 and <= 2.5"
  target "statements per run on the server (logged: full, after 100 calls, settled)" \
    "$(awk '$1 ~ /^(full|again|settled)$/ { r = r s $13; s = "; " } END { print r }' "$scratch/latency.txt")" \
    "(the round trips below)"
else
  echo "server store 2 ms away: not measured (needs root, ip, vde_switch, wirefilter and a PostgreSQL server)"
  target "server store with 2 ms added each way / SQLite, full and settled run" "not measured" \
    "<= 1.5 and <= 2.5"
fi
# Round trips per run, counted on the client (bench/bench_server_trips.sh).
if "$here/bench_server_trips.sh" "$build" "$scratch" > "$scratch/trips.txt"; then
  cat "$scratch/trips.txt"
  target "round trips per run on the server (full, after 100 calls, settled)" \
    "$(awk '$1 ~ /^(full|again|settled)$/ { r = r s $NF; s = "; " } END { print r }' "$scratch/trips.txt")" \
    "<= 12, constant"
else
  target "round trips per run on the server" "not measured (needs strace and a PostgreSQL server)" \
    "<= 12, constant"
fi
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
    target "a run on a terminal / the same run headless (wall; CPU)" \
      "$(awk -v r="$ratio" -v a="$term_cpu" -v b="$head_cpu" 'BEGIN { printf "%.3f; %.3f", r, a / b }')" "<= 1.05"
  else
    echo "terminal run did not finish within 5 minutes"
  fi
else
  echo "tmux not installed: terminal run skipped"
fi
rm -rf "$scratch/work"
echo
echo "Targets (ratios from this run, medians of the pairs; best of $repeat):"
awk -F'\t' '{ printf "  %-78s %-34s %s\n", $1, $2, $3 }' "$scratch/targets.txt"
