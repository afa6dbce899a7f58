# A thin layer over the CMake presets.
#   make demo   build the programs, then load the two example trees and show
#               the match report
#   make check  build, then run every test: the release build (g++) and the
#               ASan+UBSan build (clang++, with short fuzz runs)
# Both first run scripts/setup, which installs the Debian packages they need
# that are missing (as root, or through sudo) or says how to.
JOBS ?= $(shell nproc)

.PHONY: all setup setup-demo release demo-build asan demo check check-release check-asan clean

all: release

setup:
	scripts/setup check

setup-demo:
	scripts/setup demo

release: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

demo-build: setup-demo
	cmake --preset demo
	cmake --build --preset demo -j $(JOBS)

asan: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

demo: demo-build
	sh examples/demo.sh build/demo/workspace

check-release: release
	ctest --preset release

check-asan: asan
	ctest --preset asan

check: check-release check-asan

clean:
	rm -rf build
