# Quick start: `make play` builds and starts the game, `make test` checks the formatting, then builds
# and runs every test twice: under AddressSanitizer + UBSan, and as a Release build (where the
# allocator reuses addresses at once, so a test that takes an address for identity fails there).
# Both install what is missing first.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
TEST_RELEASE_DIR := build/release-tests
BENCH_DIR := build/bench
WEB_HOST_DIR := build/web-host
WEB_BUILD_DIR := build/web-cmake
WEB_DIR := build/web
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: play test test-asan test-release format format-check bench build bootstrap clean fuzz web web-test

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DARROWSONG_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

play: build
	./$(RELEASE_DIR)/arrowsong $(ARGS)

test: format-check test-asan test-release

test-asan: bootstrap
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DARROWSONG_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

test-release: bootstrap
	cmake -S . -B $(TEST_RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(TEST_RELEASE_DIR) -j $(JOBS)
	cd $(TEST_RELEASE_DIR) && ctest --output-on-failure -j $(JOBS)

# The formatter's word on layout: format-check fails on any file it would change.
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'tools/*.cpp' 'tools/*.hpp' 'fuzz/*.cpp' 2>/dev/null)
format:
	clang-format -i $(FORMAT_FILES)

format-check: bootstrap
	@clang-format --dry-run --Werror $(FORMAT_FILES)

bench: bootstrap
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DARROWSONG_TESTS=OFF -DARROWSONG_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# The game as a web page in build/web/: the song catalogue is generated on the host (the
# generator needs FluidSynth and libvorbis), then the game is built with emscripten. `make web-test`
# plays it in headless Chromium, and its journeys in Firefox ESR too; it is not part of
# `make test`, and CI runs both.
web: bootstrap
	@bash scripts/bootstrap web
	cmake -S . -B $(WEB_HOST_DIR) -DCMAKE_BUILD_TYPE=Release -DARROWSONG_TESTS=OFF
	cmake --build $(WEB_HOST_DIR) -j $(JOBS) --target songgen_catalogue arrowsong_assets app_icons
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DARROWSONG_WEB_ASSETS=$(CURDIR)/$(WEB_HOST_DIR)/assets -DARROWSONG_WEB_OUT=$(CURDIR)/$(WEB_DIR) \
	  -DARROWSONG_WEB_ICONS=$(CURDIR)/$(WEB_HOST_DIR)/web-icons
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

web-test: web
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD_DIR) -j $(JOBS) --target web_unit_tests
	node $(WEB_BUILD_DIR)/web_unit_tests.js
	cd web && npm ci --no-audit --no-fund
	cd web && ARROWSONG_WEB_DIR=$(CURDIR)/$(WEB_DIR) node --test --test-concurrency=1 test/*.test.mjs
	# The journeys again in Firefox ESR, through WebDriver BiDi, with a sound server of their own.
	cd web && ARROWSONG_BROWSER=firefox ARROWSONG_WEB_DIR=$(CURDIR)/$(WEB_DIR) \
	  node --test --test-concurrency=1 test/journey.test.mjs

# libFuzzer targets (clang-14, ASan + UBSan) for the chart, content, WAV, OGG, script and StepMania
# readers, seeded from the fixtures and ../shared/testdata/jsontestsuite, FUZZ_SECONDS each.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := chart content wav ogg script stepmania osu
fuzz:
	@bash scripts/bootstrap --fuzz
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DARROWSONG_FUZZ=ON -DARROWSONG_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
