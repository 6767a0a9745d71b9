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

# make test also builds the suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in a second tree, and runs the fuzzers (clang)
# for a bounded time from a third: see "Reliability" in README.md. Under
# the sanitizers the long runs are shorter (they ran in full in the plain
# tree), and the real binary in an X server, the packages and the ten-hour
# clock are left to the plain tree.
ASAN_BUILD   ?= build-asan
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 25

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVENTO_SANITIZE=ON

test: deps-test configure $(ASAN_BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ZARVENTO_STORM_EVENTS=25000 ZARVENTO_SOAK_HOURS=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE 'e2e|packaging' \
	  -E TenHoursAtTheFastestTempo
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBUILD_TESTING=OFF -DZARVENTO_FUZZ=ON -DZARVENTO_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	ctest --test-dir $(FUZZ_BUILD)/fuzz --output-on-failure -j $(JOBS)

package: build
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
