# The table store on a PostgreSQL server talks to it through libpq
# (Debian: libpq-dev).
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
target_link_libraries(tarnwik_store PUBLIC PkgConfig::LIBPQ)
