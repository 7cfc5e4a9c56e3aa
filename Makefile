# Quick start: `make demo` and `make test`. Each target installs what is missing first.
PRESET ?= dev
JOBS ?= $(shell nproc)

.PHONY: deps build test demo bench fuzz release clean format format-check tidy

deps:
	bash scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET)

demo: build
	./build/$(PRESET)/preflight demo

release:
	$(MAKE) build PRESET=release

# Benchmarks need an optimised build; the micro-benchmarks are pinned to one core
# for repeatable figures. The update benchmark reports; it never fails.
bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	for b in build/release/bench/bench_*; do taskset -c 1 $$b; done
	bash bench/update_bench.sh build/release .

# Each libFuzzer target runs for FUZZ_SECONDS on a scratch copy of its seeds;
# a crash, a sanitizer report or a failed check stops the run with an error and
# leaves the input that caused it in build/fuzz/findings.
FUZZ_SECONDS ?= 20
FUZZ_TARGETS := collect manifest pattern settings
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	mkdir -p build/fuzz/findings
	for t in $(FUZZ_TARGETS); do \
	  rm -rf build/fuzz/corpus-$$t && cp -r tests/fuzz/corpus/$$t build/fuzz/corpus-$$t && \
	  build/fuzz/tests/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=build/fuzz/findings/$$t- build/fuzz/corpus-$$t || exit 1; \
	done

format:
	bash scripts/check-format --fix

format-check:
	bash scripts/check-format

# clang-tidy over src/ and apps/ with .clang-tidy, on the dev build's compile database.
tidy: build
	JOBS=$(JOBS) bash scripts/tidy build/$(PRESET)

clean:
	rm -rf build
