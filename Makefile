# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all build run test fuzz clean install deb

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
