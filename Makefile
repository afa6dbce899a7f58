# A thin layer over the CMake presets.
#   make demo   build, then load the two example trees and show the match report
#   make check  build, then run every test: the release build (g++) and the
#               ASan+UBSan build (clang++, with short fuzz runs)
JOBS ?= $(shell nproc)

.PHONY: all release asan demo check check-release check-asan clean

all: release

release:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

demo: release
	sh examples/demo.sh build/release/workspace

check-release: release
	ctest --preset release

check-asan: asan
	ctest --preset asan

check: check-release check-asan

clean:
	rm -rf build
