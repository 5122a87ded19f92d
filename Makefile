# Thin driver over CMake. `make run` starts the application, `make test` runs every test,
# `make bench` runs the benchmarks, `make package` builds the Debian package into $(BUILD_DIR)/,
# `make test-sanitize` runs the engine's tests under ASan and UBSan, `make fuzz` the fuzz targets.
# `make windows` cross-builds the Windows programs and their installer into $(WINDOWS_BUILD_DIR),
# `make test-windows` runs their tests under wine (scripts/windows.sh).
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# The benchmarks build a Release tree of their own; results go to $(BUILD_DIR)/bench/results.json.
BENCH_BUILD_DIR ?= $(BUILD_DIR)/release
RUNS ?= 5
# Trees of their own: the engine's tests under the sanitizers (g++), the fuzz targets (clang).
SANITIZE_BUILD_DIR ?= $(BUILD_DIR)/sanitize
FUZZ_BUILD_DIR ?= $(BUILD_DIR)/fuzz
FUZZ_SECONDS ?= 60
WINDOWS_BUILD_DIR ?= $(BUILD_DIR)/windows
# Any report fails the test; only leaks inside system libraries are suppressed (see the file).
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0

.PHONY: all setup configure build run test test-sanitize fuzz package screenshots bench windows test-windows clean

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

# A Debug build, so with Qt's assertions on; unoptimised, which halves the compile time that CI pays;
# line tables only, enough for the sanitizers' reports to name files and lines.
test-sanitize: setup
	@test -f $(SANITIZE_BUILD_DIR)/build.ninja || cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZARVO_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD_DIR) --target engine_tests
	@cd $(SANITIZE_BUILD_DIR) && $(SANITIZE_ENV) ctest --output-on-failure --timeout 300 -j2

fuzz:
	@./scripts/setup.sh fuzz
	@test -f $(FUZZ_BUILD_DIR)/build.ninja || cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DZARVO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) --target fuzzers
	@./scripts/fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# Only what the package holds is built; CPack installs it from the build tree.
package: configure
	@cmake --build $(BUILD_DIR) --target zarvo-updater zarvo-cli package_changelog
	@cd $(BUILD_DIR) && cpack -G DEB

screenshots: build
	@./scripts/screenshots.sh $(BUILD_DIR)

bench: setup
	@test -f $(BENCH_BUILD_DIR)/build.ninja || cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD_DIR) --target zarvo-updater zarvo-bench-floor zarvo-bench-server zarvo-bench-update zarvo-bench-notes \
		zarvo-micro-bench zarvo-cli-testbed
	@python3 bench/run.py $(BENCH_BUILD_DIR) --runs $(RUNS) --out $(BUILD_DIR)/bench

windows:
	@./scripts/windows.sh build $(WINDOWS_BUILD_DIR)

test-windows:
	@./scripts/windows.sh test $(WINDOWS_BUILD_DIR) $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
