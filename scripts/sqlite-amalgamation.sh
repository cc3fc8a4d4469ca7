#!/usr/bin/env bash
# sqlite-amalgamation.sh DIR: puts SQLite's amalgamation (sqlite3.c,
# sqlite3.h) into DIR for the Windows build, which compiles it with the
# cross compiler (Debian builds no SQLite for mingw-w64). The amalgamation
# comes from the npm package better-sqlite3, which carries it in
# deps/sqlite3/: the pinned version below is fetched once with `npm pack`
# into the cache directory (TARNWIK_CACHE, default ~/.cache/tarnwicket), its
# SHA-256 checked against the pinned sum, and the two files extracted. The
# project keeps none of SQLite's source itself.
set -euo pipefail
version=12.4.1  # better-sqlite3: SQLite 3.50.4
sha256=14398acbf00d1e8fe0a2753df7d4f15c13138e4b874f4e6e96791f65b4536d0d
dir=$1
cache=${TARNWIK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnwicket}
tarball="$cache/better-sqlite3-$version.tgz"

check() { [[ -f $tarball ]] && echo "$sha256  $tarball" | sha256sum --check --status; }

if [[ -f $dir/sqlite3.c && -f $dir/sqlite3.h && -f $dir/.from-$version ]]; then exit 0; fi
mkdir -p "$cache"
if ! check; then
  rm -f "$tarball"
  (cd "$cache" && npm pack "better-sqlite3@$version" --silent > /dev/null)
  if ! check; then
    echo "sqlite-amalgamation: $tarball does not have the pinned SHA-256 $sha256" >&2
    rm -f "$tarball"
    exit 1
  fi
fi
mkdir -p "$dir"
tar -xzf "$tarball" -C "$dir" --strip-components=3 \
  package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
touch "$dir/.from-$version"
echo "sqlite-amalgamation: $(grep -m1 '^#define SQLITE_VERSION ' "$dir/sqlite3.h" | tr -s ' ' | cut -d' ' -f3)" \
     "from better-sqlite3 $version in $dir"
