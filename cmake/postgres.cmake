# The table store on a PostgreSQL server talks to it through libpq, which it
# loads only when a run names a server (store/pq_library.cc, dlopen): tarncx
# does not link it, and the package recommends it. tarncfg's check and
# migration of a server board call it directly (Debian: libpq-dev). A cross
# build whose libpq has no development package names the library and the
# header directory itself (TARNWIK_LIBPQ_LIBRARY, TARNWIK_LIBPQ_INCLUDE_DIR:
# cmake/toolchains/aarch64-linux-gnu.cmake). The Windows build has none
# (cmake/windows.cmake).
if(WIN32)
  return()
endif()
target_link_libraries(tarnwik_store PUBLIC ${CMAKE_DL_LIBS})
if(TARNWIK_LIBPQ_LIBRARY)
  add_library(tarnwik_libpq SHARED IMPORTED)
  set_target_properties(tarnwik_libpq PROPERTIES
    IMPORTED_LOCATION ${TARNWIK_LIBPQ_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${TARNWIK_LIBPQ_INCLUDE_DIR})
  target_link_libraries(tarnwik_setup PUBLIC tarnwik_libpq)
else()
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
  target_link_libraries(tarnwik_setup PUBLIC PkgConfig::LIBPQ)
endif()
