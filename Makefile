# Quick start: `make play` builds and starts the game, `make test` checks the formatting, then builds
# and runs every test twice: under AddressSanitizer + UBSan, and as a Release build (where the
# allocator reuses addresses at once, so a test that takes an address for identity fails there).
# Both install what is missing first.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
TEST_RELEASE_DIR := build/release-tests
BENCH_DIR := build/bench

.PHONY: play test test-asan test-release format format-check bench build bootstrap clean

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
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'tools/*.cpp' 'tools/*.hpp' 2>/dev/null)
format:
	clang-format -i $(FORMAT_FILES)

format-check: bootstrap
	@clang-format --dry-run --Werror $(FORMAT_FILES)

bench: bootstrap
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DARROWSONG_TESTS=OFF -DARROWSONG_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
