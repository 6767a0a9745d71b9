# make run     - install what is missing, build the program, start Zarvento
# make test    - install what is missing, build, run the whole test suite
# make package - install what is missing, build, make the Debian package in $(BUILD)/
BUILD ?= build
JOBS  ?= $(shell nproc)
# Our own builds treat warnings as errors; a packager's cmake call does not.
CMAKE_FLAGS = -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

.PHONY: all run test package build program deps-build deps-test configure clean format format-check layer-check

all: build

deps-build:
	@tools/install-deps build

deps-test:
	@tools/install-deps build test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: deps-build configure
	cmake --build $(BUILD) -j $(JOBS)

program: deps-build configure
	cmake --build $(BUILD) -j $(JOBS) --target zarvento

run: program
	@tools/run-zarvento $(BUILD)/zarvento

# make test runs, in order:
# - the plain tree's suite, then its end-to-end tests one at a time (each
#   starts its own X server and sound server; alone, their figures are the
#   program's, not the rest of the suite's);
# - the program alone in a Release tree, so that the optimiser's warnings
#   stay fixed;
# - the suite built with AddressSanitizer and UndefinedBehaviorSanitizer in a
#   second tree (the long runs shorter, since they ran in full above; the
#   real binary, the packages and the ten-hour clock are left to the plain
#   tree);
# - the fuzzers (clang) for a bounded time from a third: see "Reliability"
#   in README.md.
ASAN_BUILD    ?= build-asan
FUZZ_BUILD    ?= build-fuzz
RELEASE_BUILD ?= build-release
FUZZ_SECONDS  ?= 25

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVENTO_SANITIZE=ON

$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF

test: deps-test format-check layer-check configure $(ASAN_BUILD)/build.ninja $(RELEASE_BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE e2e
	ctest --test-dir $(BUILD) --output-on-failure -L e2e
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target zarvento
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ZARVENTO_STORM_EVENTS=25000 ZARVENTO_SOAK_HOURS=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE 'e2e|packaging' \
	  -E TenHoursAtTheFastestTempo
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=OFF -DZARVENTO_FUZZ=ON -DZARVENTO_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	ctest --test-dir $(FUZZ_BUILD)/fuzz --output-on-failure -j $(JOBS)

package: build
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails, naming the file and line, on any C++ file off .clang-format.
format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Fails, naming the file and line, on any include or link of platform/ or
# src/ that points up a layer (the layers are drawn in README.md).
layer-check:
	tools/check-layers

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
