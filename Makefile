# Wraps CMake. `make demo` runs the program on the bundled demo board;
# `make test` builds and runs every test, normally and under ASan + UBSan.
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
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test: test-normal test-asan

demo: build
	@scripts/demo.sh

clean:
	rm -rf build build-asan build-release demo bench-scratch

# `make bench`: a release build in build-release/, the benchmark boards in
# bench-scratch/, and the figures (see bench/RESULTS.md). Reports only.
BENCH_SCRATCH ?= bench-scratch
BENCH_REPEAT ?= 3
.PHONY: bench
bench: deps
	# -O2: GCC 12 at -O3 raises false -Wrestrict errors in std::string code.
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)
	BENCH_REPEAT=$(BENCH_REPEAT) bench/bench.sh build-release $(BENCH_SCRATCH)
	@if [ -x build-release/micro_bench ]; then build-release/micro_bench --benchmark_min_time=0.2; fi
