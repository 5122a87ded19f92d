# Thin driver over CMake. `make run` starts the application, `make test` runs every test,
# `make bench` runs the benchmarks, `make package` builds the Debian package into $(BUILD_DIR)/.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# The benchmarks build a Release tree of their own; results go to $(BUILD_DIR)/bench/results.json.
BENCH_BUILD_DIR ?= $(BUILD_DIR)/release
RUNS ?= 5

.PHONY: all setup configure build run test package screenshots bench clean

all: build

setup:
	@./scripts/setup.sh

configure: setup
	@test -f $(BUILD_DIR)/build.ninja || cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	@./scripts/run.sh $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --timeout 300 -j2

# Only what the package holds is built; CPack installs it from the build tree.
package: configure
	@cmake --build $(BUILD_DIR) --target zarvo-updater zarvo-cli package_changelog
	@cd $(BUILD_DIR) && cpack -G DEB

screenshots: build
	@./scripts/screenshots.sh $(BUILD_DIR)

bench: setup
	@test -f $(BENCH_BUILD_DIR)/build.ninja || cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD_DIR) --target zarvo-updater zarvo-bench-floor zarvo-bench-server zarvo-bench-update zarvo-bench-notes \
		zarvo-micro-bench
	@python3 bench/run.py $(BENCH_BUILD_DIR) --runs $(RUNS) --out $(BUILD_DIR)/bench

clean:
	@rm -rf $(BUILD_DIR)
