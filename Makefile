# Quick start: `make demo` and `make test`. Each target installs what is missing first.
PRESET ?= dev
JOBS ?= $(shell nproc)

.PHONY: deps build test demo bench release clean format format-check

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

format:
	bash scripts/check-format --fix

format-check:
	bash scripts/check-format

clean:
	rm -rf build
