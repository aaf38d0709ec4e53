# Top-level entry points. Each target installs what is missing first, so a
# fresh Debian 12 machine needs nothing but this repository.
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
RELEASE_DIR := build/release
DEMO_DIR := build/demo
TSAN_DIR := build/tsan
DEMO_INPUT := resources/sample/dune-noisy.jpg
PREFIX ?= /usr/local

.PHONY: deps test fuzz bench demo build release install package clean tsan

deps:
	bash scripts/install-deps

$(ASAN_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DDOVRIN_SANITIZE=ON \
	  -DDOVRIN_SHARED_GUI=ON

build: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The fuzz smoke run goes first, so the test summary closes the output.
test: build
	JOBS=$(JOBS) bash scripts/fuzz-smoke
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz targets built with clang and run briefly from their seeds (also
# a step of `make test`).
fuzz: deps
	JOBS=$(JOBS) bash scripts/fuzz-smoke

# The programs whose threads meet: the engine's workers, the engine and swap
# threads of tasks and the queue, the thumbnail and folder threads. Built with
# ThreadSanitizer in a tree of their own and run with tests/tsan.supp, which
# leaves out only Qt's and PoCL's own uninstrumented internals. Not part of
# `make test`.
TSAN_ENGINE_TESTS := platform_layer core_threads png_parallel_save load_cancel \
  filter_cancel filter_fanout filter_threads_identical tile_splitter
TSAN_GUI_TESTS := $(notdir $(basename $(wildcard tests/gui/tasks/*.cpp tests/gui/queue/*.cpp)))
TSAN_TESTS := $(TSAN_ENGINE_TESTS) $(TSAN_GUI_TESTS)
empty :=
space := $(empty) $(empty)

tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DDOVRIN_TSAN=ON -DDOVRIN_SHARED_GUI=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_DIR) && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp history_size=4" \
	  QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS) -R '^($(subst $(space),|,$(TSAN_TESTS)))\.'

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOVRIN_BUILD_TESTS=OFF -DDOVRIN_BUILD_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

bench: release
	@set -e; for b in $(RELEASE_DIR)/bench/*; do \
	  if [ -x "$$b" ] && [ -f "$$b" ]; then echo "== $$b"; "$$b"; fi; done

# Filters the bundled sample photograph with Auto Profile.
demo: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOVRIN_BUILD_TESTS=OFF -DDOVRIN_BUILD_BENCH=ON
	cmake --build $(RELEASE_DIR) --target DovrinCL -j $(JOBS)
	mkdir -p $(DEMO_DIR)
	$(RELEASE_DIR)/cli/DovrinCL --auto-profile --output-format=jpeg --output-quality=95 \
	  --output-suffix=_filtered --output-folder=$(DEMO_DIR) --overwrite $(DEMO_INPUT)
	@echo
	@echo "Noisy input:    $(DEMO_INPUT)"
	@echo "Filtered image: $(DEMO_DIR)/dune-noisy_filtered.jpg"

# Installs the Release build under PREFIX (DESTDIR stages it elsewhere).
install: release
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# The Debian package of the same installation, in build/release.
package: release
	cd $(RELEASE_DIR) && cpack -G DEB

clean:
	rm -rf build
