#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: initdb in a temporary
# directory, a Unix socket in that directory and no TCP listener.
#
#   pg-test-cluster.sh start DIR    makes and starts a cluster below DIR (an
#                                   empty directory) and prints its connection
#                                   string
#   pg-test-cluster.sh stop DIR     stops it
#   pg-test-cluster.sh run CMD...   starts one in a fresh temporary directory,
#                                   runs CMD with TARNWIK_TEST_PG set to its
#                                   connection string, stops it and removes the
#                                   directory; exits with CMD's status
#
# (A function the EXIT trap calls returns with an explicit status: a bare
# "return" there would return the status the script exits with.)
#
# The server refuses to run as root: as root the cluster belongs to the
# "postgres" account that Debian's package makes (or "nobody" without it).
set -euo pipefail

bindir() {
  local dir
  if command -v pg_config >/dev/null 2>&1; then
    dir=$(pg_config --bindir)
    [ -x "$dir/initdb" ] && { echo "$dir"; return 0; }
  fi
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ]; then
    echo "error: no PostgreSQL server programs (initdb); install Debian's postgresql" >&2
    exit 1
  fi
  echo "$dir"
}

owner() {
  if [ "$(id -u)" -ne 0 ]; then id -un; return 0; fi
  if id postgres >/dev/null 2>&1; then echo postgres; else echo nobody; fi
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$(owner)" -- "$@"; else "$@"; fi
}

connection() { echo "host=$1 port=5432 user=tarnwik dbname=postgres"; }

start() {
  local dir=$1 bin
  bin=$(bindir)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$(owner)" "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U tarnwik -A trust -E UTF8 --locale=C --no-sync \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k '$dir' -p 5432 -c fsync=off -c synchronous_commit=off \
        -c full_page_writes=off -c max_connections=200 -c shared_buffers=32MB" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  connection "$dir"
}

stop() {
  local dir=$1 bin
  bin=$(bindir)
  [ -d "$dir/data" ] || return 0
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
}

case "${1:-}" in
  start) start "$2" ;;
  stop) stop "$2" ;;
  run)
    shift
    dir=$(mktemp -d /tmp/tarnwik-pg.XXXXXX)
    chmod 755 "$dir"
    trap 'stop "$dir"; rm -rf "$dir"' EXIT
    trap 'exit 130' INT TERM HUP
    TARNWIK_TEST_PG=$(start "$dir")
    export TARNWIK_TEST_PG
    echo "PostgreSQL test cluster: $TARNWIK_TEST_PG"
    status=0
    "$@" || status=$?
    exit $status
    ;;
  *)
    echo "usage: $0 start DIR | stop DIR | run CMD..." >&2
    exit 2
    ;;
esac
