# make run   - install what is missing, build, start Zarvento
# make test  - install what is missing, build, run the whole test suite
# make package - install what is missing, build, make the Debian package in $(BUILD)/
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all run test package build deps-build deps-test configure clean format

all: build

deps-build:
	@tools/install-deps build

deps-test:
	@tools/install-deps build test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: deps-build configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run-zarvento $(BUILD)/zarvento

test: deps-test configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

package: build
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
