# Quick start: `make demo` and `make test`. Each target installs what is missing first.
PRESET ?= dev
JOBS ?= $(shell nproc)

.PHONY: deps build test demo bench release clean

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

clean:
	rm -rf build
