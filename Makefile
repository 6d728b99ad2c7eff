# The README's two commands. Each installs what is missing, builds, then runs or tests.
BUILD_DIR ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# Compiles go through ccache where it is installed; paths below the checkout are hashed relative to
# it, so a fresh clone in another folder reuses the objects of an earlier one.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: run test check deps build bench format clean

run: build
	@bash scripts/run.sh

test: build
	@bash scripts/test.sh

# The format, lint and file-size gates alone, for a quick look before a commit (the whole suite runs
# them too).
check: deps
	@bash scripts/suites/clang-format.sh && echo "clang-format: clean"
	@bash scripts/suites/shellcheck.sh | tail -n 1
	@out=$$(bash scripts/suites/file-size.sh) || { echo "$$out"; exit 1; }; echo "$$out" | tail -n 1
	@npx --no-install prettier --check --log-level warn . && echo "prettier: clean"
	@npx --no-install eslint --max-warnings 0 . && echo "eslint: clean"

bench: build
	@bash bench/run.sh

deps:
	@bash scripts/install-deps.sh

build: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) \
	  $$(command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
	@cmake --build $(BUILD_DIR)

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i
	@npx --no-install prettier --write --log-level warn .

clean:
	rm -rf $(BUILD_DIR) dist
