# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all build run test fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/demo.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (CI runs them for 30).
fuzz:
	FUZZ_SECONDS=$${FUZZ_SECONDS:-600} ./fuzz/run

clean:
	rm -rf $(BUILD)
