# One entry point for everything a developer or CI needs.
JOBS ?= $(shell nproc)
BUILD ?= build
SAN_BUILD ?= build-sanitize

.PHONY: all setup build test test-sanitize bench fuzz-build fuzz fuzz-ci run clean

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

# Fuzzing: the libFuzzer targets in a clang build of their own, with the sanitizers at -O1: at -O0
# an input costs several times more (the sanitizer tests keep their Debug build). Each target runs
# FUZZ_SECONDS from a scratch copy of its seed corpus, FUZZ_JOBS at once; FUZZ_TARGETS names some.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 2 ] && n=2; echo $$n)
FUZZ_TARGETS ?=

$(FUZZ_BUILD)/CMakeCache.txt: | setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
		"-DCMAKE_C_FLAGS_DEBUG=-g -O1" -DVESSA_SANITIZE=ON -DVESSA_BENCH=OFF >/dev/null

fuzz-build: setup $(FUZZ_BUILD)/CMakeCache.txt
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

# CI: every target for 30 s; a crash, leak, hang or memory blow-up fails the run.
fuzz-ci: FUZZ_SECONDS = 30
fuzz-ci: fuzz

# The runner with the bundles it loads (not the tests); ARGS go to it: make run ARGS="--guest --log".
run: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target vessa_runner
	@$(BUILD)/apps/vessa/vessa $(ARGS)

clean:
	@rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

# Runs SEEDS fault schedules from seed FIRST on (see tests/faults/FaultSchedules_test.cpp), split over JOBS processes.
SEEDS ?= 10000
FIRST ?= 1
.PHONY: faults
faults: build
	@bash scripts/faults.sh $(BUILD) $(FIRST) $(SEEDS) $(JOBS)
