#!/usr/bin/env bash
# bench_latency.sh BUILD SCRATCH [REPEAT]: the default board (SCRATCH/default,
# made by bench.sh) with its table on a PostgreSQL server BENCH_DELAY_MS
# (default 2) away each way, against the same board on CallerID.MDB. The
# server is a throwaway cluster in SCRATCH/pgnet (fsync off) in a network
# namespace of its own; tarncx runs in a second namespace, and the only link
# between the two is a tap device on each side joined by vde_switch and
# wirefilter, which delays both directions (this kernel has no netem). The
# addresses are 10.231.0.1 and 10.231.0.2 on that private link alone: nothing
# else is reached. For each way, on a fresh copy of the board: the full run,
# a run after 100 new calls, and a run after 100 more (the settled board);
# prints the wall times, the ratios server / SQLite of the full and the
# settled run (median of the REPEAT pairs, default 3) and the statements the
# server received for each run (counted in its log, log_statement=all).
# Needs root, ip(8), vde_switch and wirefilter (Debian's vde-switch and
# vde-wirefilter) and the PostgreSQL server programs; exits with 1 when one
# is missing. Everything it starts it stops again, by process id.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(cd "$2" && pwd)
repeat=${3:-3}
delay=${BENCH_DELAY_MS:-2}
export TARNWIK='C:\TARNWIK' TARNWIK_NOWAIT=1

source "$(dirname "$0")/pg_scratch.sh"
bin=$pg_bin
[[ $(id -u) -eq 0 && -n "$bin" && -x "$bin/initdb" ]] || exit 1
command -v ip > /dev/null && command -v vde_switch > /dev/null &&
  command -v wirefilter > /dev/null || exit 1
owner=$pg_owner

net="$scratch/net"
pg="$scratch/pgnet"
srv="tarnb$$s"
cli="tarnb$$c"
rm -rf "$net"
mkdir -p "$net"
pg_scratch_init "$pg" || exit 1
# The processes left in the two namespaces are this script's own (the switch,
# the filter and what feeds it): ended by their ids, then the namespaces go.
cleanup() {
  pg_scratch_stop "$pg"
  local ns pid
  for ns in "$cli" "$srv"; do
    for pid in $(ip netns pids "$ns" 2> /dev/null); do kill "$pid" 2> /dev/null || true; done
  done
  sleep 0.2
  ip netns del "$cli" 2> /dev/null || true
  ip netns del "$srv" 2> /dev/null || true
}
trap cleanup EXIT
ip netns add "$srv"
ip netns add "$cli"
ip netns exec "$srv" vde_switch --daemon --hub --tap tapa --sock "$net/switch" \
  < /dev/null > "$net/switch.log" 2>&1
for _ in $(seq 1 50); do [[ -S "$net/switch/ctl" ]] && break; sleep 0.1; done
ip netns exec "$cli" setsid -f sh -c "sleep infinity | wirefilter -v '$net/switch:tap://tapb' \
  -d $delay" < /dev/null > "$net/wirefilter.log" 2>&1
for _ in $(seq 1 50); do ip netns exec "$cli" ip link show tapb > /dev/null 2>&1 && break; sleep 0.1; done
ip netns exec "$srv" ip addr add 10.231.0.1/24 dev tapa
ip netns exec "$srv" ip link set tapa up
ip netns exec "$cli" ip addr add 10.231.0.2/24 dev tapb
ip netns exec "$cli" ip link set tapb up
ip netns exec "$cli" ip neigh replace 10.231.0.1 lladdr \
  "$(ip netns exec "$srv" cat /sys/class/net/tapa/address)" dev tapb
ip netns exec "$srv" ip neigh replace 10.231.0.2 lladdr \
  "$(ip netns exec "$cli" cat /sys/class/net/tapb/address)" dev tapa

port=$((20000 + RANDOM % 20000))
echo "host all tarnwik 10.231.0.2/32 trust" >> "$pg/data/pg_hba.conf"
ip netns exec "$srv" runuser -u "$owner" -- "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" \
  -w -t 60 -o "-c listen_addresses='10.231.0.1' -k '$pg' -p $port -c fsync=off \
  -c synchronous_commit=off -c full_page_writes=off -c shared_buffers=32MB \
  -c log_statement=all -c log_line_prefix='%d '" start > /dev/null || exit 1

# The round trip over the link, as a client there sees it: the least of 20
# connections to the server's port, each a SYN and its answer.
rtt=$(ip netns exec "$cli" python3 -c "
import socket, time
best = 1e9
for _ in range(20):
    t = time.perf_counter()
    socket.create_connection(('10.231.0.1', $port), timeout=5).close()
    best = min(best, time.perf_counter() - t)
print('%.2f' % (best * 1000))")

n=0
# run WORK OUT [DATABASE]: one headless run of node 1 in the client's
# namespace; with DATABASE on that database of the server.
run() {
  local setting=""
  [[ -n "${3:-}" ]] && setting="host=10.231.0.1 port=$port user=tarnwik dbname=$3"
  (cd "$1/PCB/GEN" && TARNWIK_DRIVES="C=$1" TARNWIK_SCREEN=none TARNWIK_DATABASE="$setting" \
     ip netns exec "$cli" "$build/bench_run" "$2" "$build/tarncx" 1 > /dev/null) || {
    echo "bench_latency: tarncx ended with exit code $(awk '{print $6}' "$2")" >&2
    exit 1
  }
}
# statements DATABASE: the statements the server has logged for DATABASE.
statements() { grep -cE "^$1 LOG:  (statement|execute)" "$pg/server.log" || true; }
more_calls() {
  "$build/make_bench_board" "$1" --users "$(awk '$1 == "users" { print $2 }' "$1/board.txt")" \
    --calls "$(awk '$1 == "calls" { print $2 }' "$1/board.txt")" --append 100
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { sort -g "$@" | head -n 1; }

work="$scratch/work"
rm -f "$scratch"/lat.*
for i in $(seq 1 "$repeat"); do
  for way in sqlite server; do
    rm -rf "$work"
    cp -a "$scratch/default" "$work"
    db=""
    if [[ $way == server ]]; then
      n=$((n + 1))
      db="latency$n"
      "$bin/psql" -q -h "$pg" -p "$port" -U tarnwik -d postgres -c "CREATE DATABASE $db" > /dev/null
    fi
    for kind in full again settled; do
      [[ $kind == full ]] || more_calls "$work"
      before=$( [[ -n $db ]] && statements "$db" || echo 0)
      run "$work" "$scratch/lat.$way.$kind.$i" "$db"
      if [[ -n $db ]]; then
        echo $(($(statements "$db") - before)) >> "$scratch/lat.statements.$kind"
      fi
    done
  done
  for kind in full settled; do
    awk 'NR == FNR { s = $1; next } { print $1 / s }' "$scratch/lat.sqlite.$kind.$i" \
      "$scratch/lat.server.$kind.$i" >> "$scratch/lat.ratios.$kind"
  done
done
rm -rf "$work"
echo "default board on a PostgreSQL server $delay ms away each way (network namespaces joined by"
echo "  vde_switch + wirefilter; connection round trip $rtt ms; best of $repeat)"
for kind in full again settled; do
  read -r sw _ < <(best "$scratch"/lat.sqlite.$kind.*)
  read -r vw _ < <(best "$scratch"/lat.server.$kind.*)
  ratio="-"
  [[ -e "$scratch/lat.ratios.$kind" ]] && ratio=$(median < "$scratch/lat.ratios.$kind")
  awk -v k="$kind" -v s="$sw" -v v="$vw" -v r="$ratio" \
      -v st="$(sort -gu "$scratch/lat.statements.$kind" | paste -sd/)" 'BEGIN {
    printf "  %-8s server %7.3f s, SQLite %7.3f s, server / SQLite %s, statements %s\n", k, v, s,
      (r == "-" ? "-" : sprintf("%.2f", r)), st
  }'
done
echo "  (targets: server / SQLite <= 1.5 for the full run and <= 2.5 for the settled one;"
echo "   statements per run a constant, <= 12)"
