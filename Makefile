# The two commands of the README:
#   make run    installs what is missing, builds, and starts Tunewright on the
#               bundled example recording
#   make test   installs what is missing, builds, and runs every test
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

.PHONY: run test asan-test deps configure check-library-graph build clean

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

test: check-library-graph build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) asan-test

asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DTW_ASAN=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "-DTW_ASAN_TESTS=$(subst $(space),;,$(ASAN_TESTS))"
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_TESTS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/app/tunewright $(EXAMPLE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
