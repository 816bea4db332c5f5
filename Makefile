# Thin convenience layer over CMake.
BUILD     ?= build
ASAN_BUILD ?= build-asan
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
EXAMPLE   := examples/pyramidal.qmx
PREFIX    ?= /usr/local
# WERROR=ON makes every compiler warning an error, as CI builds.
WERROR    ?= OFF

.PHONY: all deps build demo test test-sanitize fuzz bench install check-format clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release \
	  -DARBORIX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Converts the bundled example cell into a KALVEN model file with a picture, and the same
# cell as SWC into a model whose neurites are grouped by type.
demo: build
	@mkdir -p out
	$(BUILD)/arborix --picture=out/pyramidal.svg $(EXAMPLE) out/pyramidal.hoc
	$(BUILD)/arborix --quiet examples/pyramidal.swc out/pyramidal-swc.hoc
	@echo "written: out/pyramidal.hoc, out/pyramidal.svg, out/pyramidal-swc.hoc"

# The program into PREFIX/bin and its manual page into PREFIX/share/man/man1.
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DARBORIX_SANITIZE=ON \
	  -DARBORIX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Feeds random bytes through the whole conversion for FUZZ_SECONDS (default 120).
fuzz:
	@tools/install-deps.sh --fuzz
	WERROR=$(WERROR) tools/run-fuzzer.sh

# Every C++ source as clang-format writes it under .clang-format.
check-format:
	@tools/check-format.sh

# Times conversions of generated cells of 10,000 to 1,000,000 points (not part of the tests).
bench: deps
	bench/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz build-bench out
