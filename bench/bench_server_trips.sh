#!/usr/bin/env bash
# bench_server_trips.sh BUILD SCRATCH: the statements and round trips of the
# runs bench_latency.sh times, on the default board (SCRATCH/default, made by
# bench.sh) with its table on a throwaway PostgreSQL cluster of its own
# (SCRATCH/pgtrips, Unix socket, fsync off): a full run, the run after 100 new
# calls and the next one after 100 more. Statements are counted in the
# server's log (log_statement=all); round trips on the client, with strace:
# each turn from sending to receiving on the connection is one (statements
# sent together in pipeline mode are one round trip; the connection's start is
# counted too). A turn begins once the client has sent all it had (its last
# send was whole) and ends at a receive that brings data: a receive that
# finds nothing (EAGAIN), or one made while a long send is still under way
# (libpq reads the answers that have come while it sends a pipeline), waits
# for nothing and is no turn. Needs strace; exits with 1 without a server or
# strace.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
export TARNWIK='C:\TARNWIK' TARNWIK_NOWAIT=1

source "$(dirname "$0")/pg_scratch.sh"
bin=$pg_bin
command -v strace > /dev/null || exit 1
pg="$scratch/pgtrips"
pg_scratch_init "$pg" || exit 1
port=$((20000 + RANDOM % 20000))
as_owner "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 60 \
  -o "-c listen_addresses='' -k '$pg' -p $port -c fsync=off -c synchronous_commit=off \
      -c log_statement=all -c log_line_prefix='%d '" start > /dev/null || exit 1
trap 'pg_scratch_stop "$pg"' EXIT
"$bin/psql" -q -h "$pg" -p "$port" -U tarnwik -d postgres -c "CREATE DATABASE trips" > /dev/null

statements() { grep -cE "^trips LOG:  (statement|execute)" "$pg/server.log" || true; }
work="$scratch/work"
rm -rf "$work"
cp -a "$scratch/default" "$work"
echo "default board on a PostgreSQL server (Unix socket): statements and round trips per run"
for kind in full again settled; do
  if [[ $kind != full ]]; then
    "$build/make_bench_board" "$work" --users "$(awk '$1 == "users" { print $2 }' "$work/board.txt")" \
      --calls "$(awk '$1 == "calls" { print $2 }' "$work/board.txt")" --append 100
  fi
  before=$(statements)
  (cd "$work/PCB/GEN" && TARNWIK_DRIVES="C=$work" TARNWIK_SCREEN=none \
     TARNWIK_DATABASE="host=$pg port=$port user=tarnwik dbname=trips" \
     strace -f -qq -e trace=sendto,recvfrom -o "$pg/strace.$kind" \
     "$build/bench_run" "$pg/run.$kind" "$build/tarncx" 1 > /dev/null) || {
    echo "bench_server_trips: tarncx ended with exit code $(awk '{print $6}' "$pg/run.$kind")" >&2
    exit 1
  }
  trips=$(awk '
    /sendto\(/ {
      match($0, /, [0-9]+, MSG/); asked = substr($0, RSTART + 2, RLENGTH - 6) + 0
      n = split($0, part, "= "); whole = (part[n] + 0 == asked); sent = 1
    }
    /recvfrom\(/ { n = split($0, part, "= "); if (part[n] + 0 > 0 && sent && whole) { trips++; sent = 0 } }
    END { print trips + 0 }' "$pg/strace.$kind")
  printf "  %-8s statements %4d, round trips %4d\n" "$kind" $(($(statements) - before)) "$trips"
done
rm -rf "$work"
echo "  (target: round trips per run a constant, <= 12)"
