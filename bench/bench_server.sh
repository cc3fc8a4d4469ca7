#!/usr/bin/env bash
# bench_server.sh BUILD SCRATCH [REPEAT]: the default board (SCRATCH/default,
# made by bench.sh) with its table on a PostgreSQL server, against the same
# board on CallerID.MDB run next to it. The server is a throwaway cluster in
# SCRATCH/pg (fsync off, as the test cluster), reached over its Unix socket
# and over TCP to localhost; a half board (half the log) shows whether memory
# grows with the log. Prints wall time, peak memory and the ratio server /
# SQLite (median of the REPEAT pairs, default 3). Exits with 1 when no server
# can be started (no PostgreSQL server programs).
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
repeat=${3:-3}
export TARNWIK='C:\TARNWIK' TARNWIK_NOWAIT=1

source "$(dirname "$0")/pg_scratch.sh"
bin=$pg_bin
pg="$scratch/pg"
pg_scratch_init "$pg" || exit 1
port=$((20000 + RANDOM % 20000))
as_owner "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 60 \
  -o "-c listen_addresses='127.0.0.1' -k '$pg' -p $port -c fsync=off -c synchronous_commit=off \
      -c full_page_writes=off -c shared_buffers=32MB" start > /dev/null || exit 1
trap 'pg_scratch_stop "$pg"' EXIT

socket="host=$pg port=$port user=tarnwik dbname=postgres"
tcp="host=127.0.0.1 port=$port user=tarnwik dbname=postgres"
n=0

# run WORK OUT [SETTING]: one headless run of node 1; with SETTING on a new
# database of the server.
run() {
  local setting=${3:-}
  if [[ -n "$setting" ]]; then
    n=$((n + 1))
    as_owner "$bin/psql" -q -h "$pg" -p "$port" -U tarnwik -d postgres \
      -c "CREATE DATABASE bench$n" > /dev/null
    setting="${setting/dbname=postgres/dbname=bench$n}"
  fi
  (cd "$1/PCB/GEN" && TARNWIK_DRIVES="C=$1" TARNWIK_SCREEN=none TARNWIK_DATABASE="$setting" \
     "$build/bench_run" "$2" "$build/tarncx" 1 > /dev/null) || {
    echo "bench_server: tarncx ended with exit code $(awk '{print $6}' "$2")" >&2
    exit 1
  }
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The half board: the first half of the default board's log.
half="$scratch/half"
rm -rf "$half"
cp -a "$scratch/default" "$half"
records=$(($(stat -c %s "$half/PCB/MAIN/CALLER1") / 64))
head -c $((records / 2 * 64)) "$scratch/default/PCB/MAIN/CALLER1" > "$half/PCB/MAIN/CALLER1"

work="$scratch/work"
rm -f "$scratch"/srv.*
for i in $(seq 1 "$repeat"); do
  for way in sqlite socket tcp half; do
    board="$scratch/default"
    [[ $way == half ]] && board=$half
    rm -rf "$work"
    cp -a "$board" "$work"
    case $way in
      sqlite) run "$work" "$scratch/srv.$way.$i" ;;
      socket | half) run "$work" "$scratch/srv.$way.$i" "$socket" ;;
      tcp) run "$work" "$scratch/srv.$way.$i" "$tcp" ;;
    esac
  done
done
best() { sort -g "$@" | head -n 1; }
read -r sqlite_wall _ _ _ sqlite_rss _ < <(best "$scratch"/srv.sqlite.*)
echo "default board on a PostgreSQL server (local; best of $repeat; CallerID.MDB: $sqlite_wall s, $((sqlite_rss / 1024)) MB)"
for way in socket tcp half; do
  read -r wall cpu _ _ rss _ < <(best "$scratch"/srv.$way.*)
  ratio=$(for i in $(seq 1 "$repeat"); do
    awk 'NR == FNR { s = $1; next } { print $1 / s }' "$scratch/srv.sqlite.$i" "$scratch/srv.$way.$i"
  done | median)
  label="Unix socket"
  [[ $way == tcp ]] && label="TCP, localhost"
  [[ $way == half ]] && label="Unix socket, half the log"
  awk -v label="$label" -v wall="$wall" -v cpu="$cpu" -v rss="$rss" -v ratio="$ratio" 'BEGIN {
    printf "  %-26s %7.3f s (CPU %.3f s), peak resident %5.1f MB, server / SQLite %5.2f\n",
      label, wall, cpu, rss / 1024, ratio
  }'
done
echo "  (targets: server / SQLite <= 2.0 over the socket, peak <= 64 MB and the same for half the log)"
rm -rf "$work" "$half"
