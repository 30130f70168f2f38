# The two set-up commands: `make test` builds and runs every test; `make demo` plays a game.
# `make test` builds once, under AddressSanitizer and UndefinedBehaviorSanitizer with
# clang-16, runs every test there, then the suites that share values between threads under
# ThreadSanitizer with GCC. `make build` is the optimised build, with clang-16: the program,
# the tests and the benchmarks.
JOBS ?= $(shell nproc)

.PHONY: deps build test dev-test asan-test tsan-test demo clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

test: asan-test tsan-test

# The optimised build's tests, for a quicker run while developing.
dev-test: build
	ctest --preset dev -j $(JOBS)

asan-test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# ThreadSanitizer runs only the suites named *Threads (values shared between threads), so it
# builds only the test binaries that hold such suites.
tsan-test: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target tests
	ctest --preset tsan -j $(JOBS)

# One game on the bundled 20 x 10 board, shown in this terminal, with two random clients.
demo: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target chomplet
	scripts/demo.sh build/dev/chomplet data/boards/grid-20x10.csv

clean:
	rm -rf build
