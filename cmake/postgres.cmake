# The table store on a PostgreSQL server talks to it through libpq, which it
# loads only when a run names a server (store/pq_library.cc, dlopen): tarncx
# does not link it, and the package recommends it. tarncfg's check and
# migration of a server board call it directly (Debian: libpq-dev).
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
target_link_libraries(tarnwik_store PUBLIC ${CMAKE_DL_LIBS})
target_link_libraries(tarnwik_setup PUBLIC PkgConfig::LIBPQ)
