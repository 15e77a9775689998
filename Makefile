# make run   builds the program and starts it in the demo folder
# make test  builds everything with the sanitizers and runs every test
# make install  puts tabula, FPI and tabula-import in $(PREFIX)/bin
# make package  builds the Debian package tabula_VERSION_ARCH.deb in build/
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: run test deps build build-test bench bench-compare demo install package package-test fuzz fuzz-build kill-test clean

deps:
	@sh scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTABULA_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

demo: build
	@sh scripts/make-demo.sh build demo

run: demo
	cd demo && ../build/bin/tabula

install: build
	cmake --install build --prefix "$(PREFIX)"

# The Release build of `make build`, stripped and packed by CPack; its
# dependencies worked out by dpkg-shlibdeps.
package: build
	@sh scripts/install-deps.sh package
	cd build && cpack -G DEB

# The package's contents, its programs run from an unpacked copy, lintian,
# the manual pages, the completion and the user units.
package-test: package
	sh tests/packaging/package_check.sh build

build-test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTABULA_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)

test: build-test
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench:
	@sh scripts/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTABULA_TESTS=OFF -DTABULA_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)

# tabula against SQLite on 2,000,000 generated players; the list, its keys and
# the database are made once in build-bench/compare-data.
bench-compare: bench
	build-bench/bin/compare build-bench/compare-data | tee build-bench/compare-results.md

# make fuzz FUZZ_SECONDS=60   runs each fuzz target (libFuzzer, clang, ASan
# and UBSan) for that long, one after the other; findings go to
# build-fuzz/fuzz-findings and make it fail.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= engine index_command checker list_reader companion history

fuzz-build:
	@sh scripts/install-deps.sh fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULA_TESTS=OFF -DTABULA_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_seeds $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: fuzz-build
	sh scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# make kill-test KILL_RUNS=100   kills FPI and tabula-import with SIGKILL at
# random moments of real runs on 200,000-player lists and checks the
# archive after each.
KILL_RUNS ?= 50
kill-test: build
	build/bin/kill_runs fpi build/bin/FPI $(KILL_RUNS)
	build/bin/kill_runs import build/bin/tabula-import $(KILL_RUNS)

clean:
	rm -rf build build-test build-bench build-fuzz
