# One entry point for everything a developer or CI needs.
JOBS ?= $(shell nproc)
BUILD ?= build
SAN_BUILD ?= build-sanitize

.PHONY: all setup build test test-sanitize bench fuzz run clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(SAN_BUILD)/CMakeCache.txt: | setup
	@CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVESSA_SANITIZE=ON -DVESSA_BENCH=OFF >/dev/null

test-sanitize: setup $(SAN_BUILD)/CMakeCache.txt
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

bench: build
	@bash scripts/bench.sh $(BUILD)

# Runs each fuzz target for FUZZ_SECONDS (sanitizer build with libFuzzer).
FUZZ_SECONDS ?= 60
fuzz: setup $(SAN_BUILD)/CMakeCache.txt
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@bash scripts/fuzz.sh $(SAN_BUILD) $(FUZZ_SECONDS)

run:
	@echo "The runner (apps/vessa) is not built yet; 'make test' runs the test suite."

clean:
	@rm -rf $(BUILD) $(SAN_BUILD)

# Runs SEEDS fault schedules from seed FIRST on (see tests/faults/FaultSchedules_test.cpp), split over JOBS processes.
SEEDS ?= 10000
FIRST ?= 1
.PHONY: faults
faults: build
	@bash scripts/faults.sh $(BUILD) $(FIRST) $(SEEDS) $(JOBS)
