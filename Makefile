# The README's two commands: `make run` and `make test`. Both set up a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all setup build run install package test test-host test-page test-e2e test-install lint format bench clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B $(BUILD_DIR) -DTREVALO_WERROR=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/trevalo $(ARGS)

# Installs under $(DESTDIR)$(PREFIX): bin/trevalo, the desktop entry, the project file type, the
# metainfo and the icons (see the README's Install section).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The Debian package, written to $(BUILD_DIR) as trevalo_<version>_<arch>.deb.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

test: build
	@bash scripts/run-tests.sh

test-host: build
	@bash scripts/run-tests.sh host

test-page: build
	@bash scripts/run-tests.sh page

test-e2e: build
	@bash scripts/run-tests.sh e2e

test-install: build
	@bash scripts/run-tests.sh install

# clang-tidy reads each source's compile command, which a build in batches does not list, so lint
# configures a folder of its own without them (configured only, never built).
lint: setup
	npx eslint .
	node scripts/import-graph.mjs
	clang-format --dry-run --Werror $$(git ls-files 'host/*.cpp' 'host/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp')
	@cmake -S . -B $(BUILD_DIR)/lint -DTREVALO_WERROR=ON -DTREVALO_UNITY=OFF >/dev/null
	git ls-files 'host/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD_DIR)/lint --quiet --warnings-as-errors='*'

format:
	clang-format -i $$(git ls-files 'host/*.cpp' 'host/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp')

bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@bash scripts/run-bench.sh

clean:
	rm -rf $(BUILD_DIR)
