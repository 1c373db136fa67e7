# The two commands a new user needs: `make run` and `make test`. Each first
# installs the Debian packages it needs (scripts/deps.sh).
BUILD ?= build
JOBS  ?= $(shell nproc)
# Options for CMake's first configure of $(BUILD), e.g. -DCMAKE_BUILD_TYPE=Debug.
CMAKE_ARGS ?=

.PHONY: all configure build programs run test fuzz clean install deb

all: build

# A configure that fails leaves a cache but no Makefile. Without the cache
# too, the next make configures afresh, as it would on a new machine (once
# the package it missed is installed, say).
$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) $(CMAKE_ARGS) || { rm -f $(BUILD)/CMakeCache.txt; exit 1; }

configure: $(BUILD)/Makefile

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The programs, the printer fonts and the demo island's generator: no test.
programs: configure
	cmake --build $(BUILD) --target programs -j $(JOBS)

run:
	./scripts/deps.sh run
	$(MAKE) --no-print-directory programs
	./scripts/demo.sh $(BUILD)

# Configured again after the install, so that the tests (and the programs
# they look for) are found even when `make run` configured before them; a
# build with no test set up fails rather than passing empty.
test:
	./scripts/deps.sh test
	$(MAKE) --no-print-directory configure
	cmake -S . -B $(BUILD) >/dev/null
	$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each (CI runs them for 30).
fuzz:
	FUZZ_SECONDS=$${FUZZ_SECONDS:-600} ./fuzz/run

# The programs, data files, fonts and man pages under PREFIX (the configured
# prefix, /usr/local, when not given), within DESTDIR when it is given (a
# staging folder for packagers).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

# A Debian package of the same tree under /usr, in $(BUILD).
deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
