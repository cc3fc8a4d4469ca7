# The Windows build (cmake/toolchains/x86_64-w64-mingw32.cmake; `make windows`).
# What it has: tarncx and tarncfg with the table in CallerID.MDB (SQLite,
# compiled here from its amalgamation, scripts/sqlite-amalgamation.sh), the
# file calls of the Win32 API, the headless screen and the Windows console.
# What it lacks: PostgreSQL (no libpq for mingw-w64: a TARNWIK_DATABASE that
# names a server is refused, and `tarncx --version` says so), the curses
# terminal, and the test suite (Debian has no GoogleTest for mingw-w64: the
# programs are checked under wine by scripts/cross-check.sh windows).
set(TARNWIK_TESTS OFF CACHE BOOL "" FORCE)
enable_language(C)

# The POSIX bodies of the seams give way to the Win32 ones (win32_*.cc) and
# to the bodies of a build without a server (no_server_*.cc).
set(TARNWIK_OTHER_PLATFORM_SOURCES
    "/(platform/file_system|platform/file_access|platform/host_names|platform/system_log|platform/host_account|platform/process_host|platform/memory_figures|screen/terminal_backend|store/pg_[^/]*|store/pq_library|setup/server_table_aside|setup/server_check)\\.cc$")

set(TARNWIK_SQLITE_DIR ${CMAKE_BINARY_DIR}/sqlite CACHE PATH "Where sqlite3.c and sqlite3.h are")
if(NOT EXISTS ${TARNWIK_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "No SQLite amalgamation in ${TARNWIK_SQLITE_DIR}: "
                      "run scripts/sqlite-amalgamation.sh ${TARNWIK_SQLITE_DIR} (make windows does)")
endif()
add_library(tarnwik_sqlite3 STATIC ${TARNWIK_SQLITE_DIR}/sqlite3.c)
target_include_directories(tarnwik_sqlite3 SYSTEM PUBLIC ${TARNWIK_SQLITE_DIR})
# SQLite's own code is compiled as it comes, without the project's warnings.
target_compile_options(tarnwik_sqlite3 PRIVATE -w -O2)
target_compile_definitions(tarnwik_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                                                   SQLITE_DQS=0)
add_library(PkgConfig::SQLITE3 ALIAS tarnwik_sqlite3)

# localtime_r, which mingw-w64 declares when asked for the POSIX thread-safe
# functions.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0602
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
set(CURSES_INCLUDE_DIRS "")
set(CURSES_LIBRARIES "")

# The Windows build's own checks (tests/win32/), run under wine by
# scripts/cross-check.sh windows.
add_executable(win32_checks ${PROJECT_SOURCE_DIR}/tests/win32/win32_checks.cc)
target_link_libraries(win32_checks PRIVATE tarnwik_screen)
