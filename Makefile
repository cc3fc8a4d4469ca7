# Wraps CMake. `make demo` runs the program on the bundled demo board;
# `make test` builds and runs every test, normally and under ASan + UBSan; each
# run has a throwaway PostgreSQL cluster of its own (scripts/pg-test-cluster.sh)
# for the tests of the server backend.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan test test-normal test-asan demo clean

all: build

deps:
	@scripts/ensure-deps.sh

build: deps
	cmake -S . -B build -G Ninja $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -G Ninja -DTARNWIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

test-normal: build
	scripts/pg-test-cluster.sh run ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/pg-test-cluster.sh run ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test: test-normal test-asan

demo: build
	@scripts/demo.sh

clean:
	rm -rf build build-asan build-release demo bench-scratch

# `make bench`: a release build in build-release/, the benchmark boards in
# bench-scratch/, and the figures (see bench/RESULTS.md). Reports only.
BENCH_SCRATCH ?= bench-scratch
.PHONY: bench
bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)
	bench/bench.sh build-release $(BENCH_SCRATCH)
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
