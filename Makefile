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
	rm -rf build build-asan demo
