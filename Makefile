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
        package package-check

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

clean:
	rm -rf build build-asan build-fuzz build-release build-demo build-package demo bench-scratch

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
