# Sourced by the benchmark scripts that run a throwaway PostgreSQL cluster of
# their own: where the server programs are, the account the cluster runs as
# (the server refuses root: as root it is "postgres", or "nobody" without
# that account), and the cluster's making and stopping.
#   pg_bin              the server programs' directory (empty without them)
#   pg_owner, as_owner  the cluster's account, and a command run as it
#   pg_scratch_init DIR a new cluster in DIR/data (trust, UTF8, C locale),
#                       DIR made anew and given to pg_owner; fails without
#                       the server programs
#   pg_scratch_stop DIR stops the cluster of DIR at once, if it runs
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2> /dev/null | sort -V | tail -n 1)
pg_owner=$(id -un)
if [[ $(id -u) -eq 0 ]]; then
  pg_owner=nobody
  id postgres > /dev/null 2>&1 && pg_owner=postgres
fi
as_owner() { if [[ $(id -u) -eq 0 ]]; then runuser -u "$pg_owner" -- "$@"; else "$@"; fi; }

pg_scratch_init() {
  [[ -n "$pg_bin" && -x "$pg_bin/initdb" ]] || return 1
  rm -rf "$1"
  mkdir -p "$1"
  chmod 755 "$1"
  if [[ $(id -u) -eq 0 ]]; then chown "$pg_owner" "$1"; fi
  as_owner "$pg_bin/initdb" -D "$1/data" -U tarnwik -A trust -E UTF8 --locale=C --no-sync \
    > "$1/initdb.log" 2>&1
}

pg_scratch_stop() {
  if [[ -s "$1/data/postmaster.pid" ]]; then
    as_owner "$pg_bin/pg_ctl" -D "$1/data" -m immediate -w stop > /dev/null 2>&1 || true
  fi
}
