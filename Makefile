# Thin driver over CMake. `make run` starts the application, `make test` runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all setup configure build run test screenshots clean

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

screenshots: build
	@./scripts/screenshots.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
