# The two commands of the README:
#   make run    installs what is missing, builds, and starts Tunewright on the
#               bundled example recording
#   make test   installs what is missing, builds, and runs every test
BUILD   ?= build
JOBS    ?= $(shell nproc)
EXAMPLE ?= examples/example.wav

.PHONY: run test deps configure build clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/app/tunewright $(EXAMPLE)

clean:
	rm -rf $(BUILD)
