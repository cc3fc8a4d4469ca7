# Wraps CMake. `make demo` builds the two programs alone and runs them on the
# demo board; `make package` builds the Debian package without the test suite
# and `make package-check` runs lintian and systemd's unit checks on it;
# `make test` builds and runs every test, normally and under ASan + UBSan; the
# sanitizer build also makes char unsigned, so the suite runs once with each
# sign of char. Each run has a throwaway PostgreSQL cluster of its own
# (scripts/pg-test-cluster.sh) for the tests of the server backend. `make fuzz`
# builds the libFuzzer programs with clang and runs each for FUZZ_SECONDS
# (default 60).
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

FUZZ_SECONDS ?= 60
FUZZ_TARGETS = record_readers number_forms pcb_dat config_files dos_name_resolver

.PHONY: all deps build build-asan build-fuzz test test-normal test-asan fuzz demo clean \
        package package-check arm64 arm64-package arm64-check windows windows-check windows-zip

all: build

deps:
	@scripts/ensure-deps.sh test

build: deps
	cmake -S . -B build -G Ninja $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -G Ninja -DTARNWIK_SANITIZE=ON -DTARNWIK_UNSIGNED_CHAR=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

test-normal: build
	scripts/pg-test-cluster.sh run ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/pg-test-cluster.sh run ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test: test-normal test-asan

# The fuzzers work on a scratch copy of the kept corpus (build-fuzz/corpus/);
# an input worth keeping is copied into tests/fuzz_corpus/<target>/ by hand,
# and a crash leaves its input in build-fuzz/ (crash-*).
build-fuzz:
	@scripts/ensure-deps.sh test fuzz
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTARNWIK_FUZZ=ON -DTARNWIK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz --target fuzz_programs -j $(JOBS)

fuzz: build-fuzz
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; cp tests/fuzz_corpus/$$t/* build-fuzz/corpus/$$t/; \
	  echo "fuzz_$$t: $(FUZZ_SECONDS) s"; rc=0; \
	  (cd build-fuzz && ./fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    corpus/$$t > fuzz_$$t.log 2>&1) || rc=$$?; \
	  grep -E '^stat::number_of_executed_units' build-fuzz/fuzz_$$t.log || true; \
	  if [ $$rc -ne 0 ]; then tail -60 build-fuzz/fuzz_$$t.log; exit $$rc; fi; \
	done

# The demo needs tarncx, tarncfg and Tarnwik.dat only: no test suite, no
# PostgreSQL. Its build directory is its own, so `make test` never finds a
# build without tests.
DEMO_BUILD ?= build-demo
demo:
	@scripts/ensure-deps.sh build
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DTARNWIK_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target tarncx tarncfg message_file
	@scripts/demo.sh $(DEMO_BUILD)

# The Debian package, stripped, from a release build without the test suite:
# build-package/tarnwicket_<version>_<arch>.deb.
PACKAGE_BUILD ?= build-package
package:
	@scripts/ensure-deps.sh package
	# -O2: GCC 12 at -O3 raises false -Wrestrict errors in std::string code.
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DTARNWIK_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/*.deb

# lintian must report nothing: no error, no warning (the only override the
# package carries is explained in README); systemd's verify and security
# checks pass on the package's units (scripts/check-units.sh).
package-check: package
	lintian --fail-on error,warning $(PACKAGE_BUILD)/*.deb
	scripts/check-units.sh $(PACKAGE_BUILD)/*.deb

# 64-bit ARM Linux, cross-built (cmake/toolchains/aarch64-linux-gnu.cmake):
# `make arm64` builds the programs, the tools and the test suite in
# build-arm64/; `make arm64-package` the arm64 Debian package there
# (lintian-checked); `make arm64-check` runs, under qemu-aarch64, the tests
# that need no server and bench/golden.sh, whose output must be byte for
# byte that of the native build (build/, made first).
ARM64_BUILD ?= build-arm64
ARM64_FLAGS = --toolchain cmake/toolchains/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
arm64:
	@scripts/ensure-deps.sh arm64
	cmake -S . -B $(ARM64_BUILD) -G Ninja $(ARM64_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(ARM64_BUILD) -j $(JOBS)

arm64-package: arm64
	rm -f $(ARM64_BUILD)/*.deb
	cd $(ARM64_BUILD) && cpack -G DEB
	lintian --fail-on error,warning $(ARM64_BUILD)/*_arm64.deb

arm64-check: arm64 build
	scripts/cross-check.sh arm64 $(ARM64_BUILD) build $(JOBS)

# 64-bit Windows, cross-built with mingw-w64 (cmake/toolchains/
# x86_64-w64-mingw32.cmake; what it has and lacks: cmake/windows.cmake):
# `make windows` builds tarncx.exe, tarncfg.exe, the tools and Tarnwik.dat in
# build-windows/, with SQLite compiled from its amalgamation (fetched once and
# checked: scripts/sqlite-amalgamation.sh); `make windows-check` runs
# bench/golden.sh with them under wine and compares with the native build's,
# runs the build's own checks (tests/win32/) and the native suite's
# end-to-end tests that can pass against the .exe (the list and each
# exclusion's reason: scripts/cross-check.sh).
WINDOWS_BUILD ?= build-windows
windows:
	@scripts/ensure-deps.sh windows
	scripts/sqlite-amalgamation.sh $(WINDOWS_BUILD)/sqlite
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
	  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-check: windows build
	scripts/cross-check.sh windows $(WINDOWS_BUILD) build $(JOBS)

# The zip a sysop on Windows unpacks: the two programs (stripped),
# Tarnwik.dat, the manual pages as text, README.txt and copyright.txt
# (packaging/windows/), the texts with CR LF line ends.
WINDOWS_ZIP = $(WINDOWS_BUILD)/tarnwicket-1.0-windows-x86_64.zip
windows-zip: windows
	rm -rf $(WINDOWS_BUILD)/zip $(WINDOWS_ZIP)
	mkdir -p $(WINDOWS_BUILD)/zip
	x86_64-w64-mingw32-strip -o $(WINDOWS_BUILD)/zip/tarncx.exe $(WINDOWS_BUILD)/tarncx.exe
	x86_64-w64-mingw32-strip -o $(WINDOWS_BUILD)/zip/tarncfg.exe $(WINDOWS_BUILD)/tarncfg.exe
	cp $(WINDOWS_BUILD)/Tarnwik.dat $(WINDOWS_BUILD)/zip/
	for page in tarncx tarncfg; do \
	  groff -man -Tascii -P-cbou doc/$$page.1 > $(WINDOWS_BUILD)/zip/$$page.txt || exit 1; \
	done
	cp packaging/windows/README.txt packaging/windows/copyright.txt $(WINDOWS_BUILD)/zip/
	cd $(WINDOWS_BUILD)/zip && zip -q -X -D ../$(notdir $(WINDOWS_ZIP)) tarncx.exe tarncfg.exe Tarnwik.dat \
	  && zip -q -X -D -l ../$(notdir $(WINDOWS_ZIP)) tarncx.txt tarncfg.txt README.txt copyright.txt
	@unzip -l $(WINDOWS_ZIP)

clean:
	rm -rf build build-asan build-fuzz build-release build-demo build-package demo bench-scratch \
	  build-arm64 build-windows

# `make bench`: a release build in build-release/, the benchmark boards in
# bench-scratch/, and the figures (see bench/RESULTS.md). Reports only.
# BENCH_MILLION=1 adds the board of 1,000,000 users and 4 million log records
# (0.6 GB of scratch, about 30 s a run: some 5 minutes more at
# BENCH_REPEAT=5); BENCH_NODES (default 32) sets the nodes run together.
BENCH_SCRATCH ?= bench-scratch
BENCH_REPEAT ?= 3
BENCH_MILLION ?= 0
.PHONY: bench
bench: deps
	# -O2: GCC 12 at -O3 raises false -Wrestrict errors in std::string code.
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)
	BENCH_REPEAT=$(BENCH_REPEAT) BENCH_MILLION=$(BENCH_MILLION) bench/bench.sh build-release $(BENCH_SCRATCH)
	@if [ -x build-release/micro_bench ]; then build-release/micro_bench --benchmark_min_time=0.2; fi

# The long runs of the reliability tests: many more kills and concurrent
# rounds than `make test`, on a new seed each time (printed; SOAK_SEED=N
# repeats one), then `make fuzz` when the Makefile has it.
SOAK_KILLS ?= 2000
SOAK_ROUNDS ?= 100
SOAK_SEED ?= $(shell date +%s)

.PHONY: soak
soak: build
	TARNWIK_KILL_COUNT=$(SOAK_KILLS) TARNWIK_CONCURRENT_ROUNDS=$(SOAK_ROUNDS) \
	  TARNWIK_SEED=$(SOAK_SEED) scripts/pg-test-cluster.sh run \
	  ./build/tarnwik_tests --gtest_filter='*ConcurrentNodes*:*KilledRun*:Secrets*:SqliteStoreLocks*'
	@if $(MAKE) -n fuzz >/dev/null 2>&1; then $(MAKE) fuzz; else echo "no fuzz target"; fi
