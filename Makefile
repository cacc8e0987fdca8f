# Thin wrappers over the CMake presets; `make` and `make test` are the two
# commands of the quick start.
#   make                  build the release configuration, run the suite
#                         (measuring the machine's limits first, once)
#   make test             build with the tests (g++), run them all under CTest
#   make test-clang       the same built with clang++
#   make sanitize         the tests again, built with ASan and UBSan (clang++)
#   make fuzz             fuzz the order reader for 60 s (clang++, libFuzzer)
#   make bench            the abstraction penalty: each program of the g++
#                         build against the same loops in plain C built by
#                         gcc and by clang, per instruction set; bench-clang:
#                         the clang++ build's programs
#   make test-portable    the tests on the baseline x86-64 build
#   make lint             clang-tidy and cppcheck over the project's sources
#   make package          the Debian package, build/package/loopwalk_*.deb
#   make package-check    the package's checks (tools/check-package)
#   make ci               all of the above but the suite run, as CI does
#   make compare-compilers  build the programs with g++ and clang++, faithful
#                         and unconstrained, and time the four in one run
#                         (COMPILERS=g++-11,clang++-16 LEVELS=native,x86-64-v3
#                         for others)
#   make SUITE_ARGS=...   pass options to the driver (see loopwalk --help)

SUITE_ARGS ?=

.PHONY: suite release compare-compilers test test-clang test-portable sanitize fuzz bench bench-clang lint \
        package package-check ci deps check-deps package-deps clean

# The machine's limits are measured once (about 10 s) where the
# history keeps none, so that the run can explain each row; the run goes on
# without them when they cannot be measured.
suite: release
	-build/release/bin/loopwalk limits --cached > /dev/null 2>&1 || build/release/bin/loopwalk limits
	build/release/bin/loopwalk $(SUITE_ARGS)

release: deps
	cmake --preset release
	cmake --build --preset release

# The programs of each compiler of COMPILERS at each level of LEVELS, each
# also with the loop nests free, built (or taken from the cache in
# build/compilers) and timed in one run (compare --run, the faithful build of
# the first compiler the base), with SUITE_ARGS; the run is saved into
# results/compilers/builds.json.
COMPILERS ?= g++,clang++
LEVELS ?= native
COMPILERS_DIR = results/compilers

compare-compilers: release
	build/release/bin/loopwalk compare --run --compilers $(COMPILERS) --levels $(LEVELS) --flags unconstrained: \
	  $(SUITE_ARGS) -o $(COMPILERS_DIR) --plot $(COMPILERS_DIR)

test: check-deps
	cmake --preset test
	cmake --build --preset test
	ctest --preset test

test-clang: check-deps
	cmake --preset test-clang
	cmake --build --preset test-clang
	ctest --preset test-clang

test-portable: check-deps
	cmake --preset test-portable
	cmake --build --preset test-portable
	ctest --preset test-portable

sanitize: check-deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

fuzz: check-deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	ctest --preset fuzz

bench: deps
	cmake --preset release
	cmake --build --preset release --target bench

bench-clang: deps
	cmake --preset release-clang
	cmake --build --preset release-clang --target bench

# The static checks read the compile commands of the clang++ test build.
lint: check-deps
	cmake --preset test-clang
	tools/lint build/test-clang

# The package carries the programs of three builds: the baseline's and the
# x86-64-v4 build's, built alone, and those of the x86-64-v3 build, which
# holds everything else (and which the counters count in place of x86-64-v4).
package: package-deps
	cmake --preset package-baseline
	cmake --build --preset package-baseline
	cmake --preset package-v4
	cmake --build --preset package-v4
	cmake --preset package
	cmake --build --preset package
	cpack --preset package

package-check: package
	tools/check-package build/package

ci: test test-clang test-portable sanitize fuzz lint package-check

deps:
	tools/install-deps

check-deps:
	tools/install-deps --checks

package-deps:
	tools/install-deps --package

clean:
	rm -rf build
