# Thin wrappers over the CMake presets; `make` and `make test` are the two
# commands of the quick start.
#   make                  build the release configuration, run the suite
#   make test             build with the tests, run them all under CTest
#   make sanitize         the tests again, built with ASan and UBSan
#   make SUITE_ARGS=...   pass options to the suite driver (see suite --help)

SUITE_ARGS ?=

.PHONY: suite release test sanitize deps clean

suite: release
	build/release/bin/suite $(SUITE_ARGS)

release: deps
	cmake --preset release
	cmake --build --preset release

test: deps
	cmake --preset test
	cmake --build --preset test
	ctest --preset test

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

deps:
	tools/install-deps

clean:
	rm -rf build
