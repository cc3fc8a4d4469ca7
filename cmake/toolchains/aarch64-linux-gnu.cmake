# Cross build for 64-bit ARM Linux (a Raspberry Pi 3 or later on a 64-bit
# system): Debian's g++-aarch64-linux-gnu and the arm64 multiarch libraries
# that `scripts/ensure-deps.sh arm64` installs beside the native ones.
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
# Programs of the build that run at build time (make_message_file) and the
# tests run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# The arm64 libraries sit in /usr/lib/aarch64-linux-gnu, their headers in
# /usr/include (shared) and /usr/include/aarch64-linux-gnu; pkg-config reads
# only the arm64 .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# libpq-dev:arm64 cannot be installed beside the native libpq-dev: the build
# links the arm64 runtime library with the native headers (cmake/postgres.cmake).
set(TARNWIK_LIBPQ_LIBRARY /usr/lib/aarch64-linux-gnu/libpq.so.5 CACHE FILEPATH "")
set(TARNWIK_LIBPQ_INCLUDE_DIR /usr/include/postgresql CACHE PATH "")

# The Debian package's architecture (cmake/package.cmake).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
