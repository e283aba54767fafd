# The two commands of the README:
#   make run    installs what is missing, builds, and starts Tunewright on the
#               bundled example recording
#   make test   installs what is missing, builds, and runs every test
# and, not part of make test:
#   make fuzz   builds the fuzz targets of the readers of outside files with
#               clang and runs each for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=600)
BUILD   ?= build
JOBS    ?= $(shell nproc)
EXAMPLE ?= examples/example.wav
# The test programs of the readers of outside files (projects, waves, score
# documents, group records, frequency tables, rhythm caches) and of the
# bounded reader they share, run again under AddressSanitizer.
ASAN_BUILD ?= build-asan
ASAN_TESTS ?= runtime_tests song_tests audio_io_tests score_doc_tests harmonics_tests spectrum_tests rhythm_solver_tests instruments_tests
empty :=
space := $(empty) $(empty)

.PHONY: run test asan-test deps configure check-library-graph check-library-symbols clang-check build clean fuzz fuzz-deps fuzz-build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Fails, naming the cycle, when the project's libraries link each other in a
# circle; checked before the long build.
check-library-graph: configure
	scripts/check-library-graph $(BUILD)

# Fails, naming both libraries and the symbol, when a built library uses a
# symbol of one of the project's libraries that it does not link.
check-library-symbols: build
	scripts/check-library-graph --symbols $(BUILD)

# Every source of the program and every fuzz target compiles with clang
# too (parsed and checked, not built), so that the fuzzing build stays green.
# It costs about a quarter of an hour of processor time, so it runs beside
# make test in continuous integration (.ci/run) rather than inside it.
clang-check: configure
	scripts/clang-syntax-check $(BUILD) $(JOBS)

# CTest names a skipped test without its reason: skip-reasons prints them
# from the run's log, whether the run passed or not.
test: check-library-graph build check-library-symbols
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS); status=$$?; scripts/skip-reasons $(BUILD); exit $$status
	$(MAKE) asan-test

asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DTW_ASAN=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "-DTW_ASAN_TESTS=$(subst $(space),;,$(ASAN_TESTS))"
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_TESTS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS); \
	  status=$$?; scripts/skip-reasons $(ASAN_BUILD); exit $$status

# The fuzzing build: every library with libFuzzer's instrumentation,
# AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of its own.
# Each target's corpus starts from the seeds its own writers make and the
# hostile files of the test data; findings land in FUZZ_BUILD/findings.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(JOBS)

fuzz-deps:
	scripts/install-deps scripts/fuzz-packages.txt

fuzz-build: deps fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTW_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
	cmake --build $(FUZZ_BUILD) -j $(FUZZ_JOBS) --target fuzz_targets

fuzz: fuzz-build
	FUZZ_JOBS=$(FUZZ_JOBS) scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

run: build
	$(BUILD)/app/tunewright $(EXAMPLE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
