#!/usr/bin/env bash
# Installs the built libraries into a prefix under the build directory, then
# builds examples/embed against that prefix alone (find_package(Preflight))
# and runs it: the installed headers, libraries and package must be enough for
# a program outside the tree to run a launch.
#   tests/embed/run.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build=$1
source=$2
cxx=$3
work=$build/embed-test
rm -rf "$work"
cmake --install "$build" --prefix "$work/prefix" --component Development >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
for f in lib/cmake/Preflight/PreflightConfig.cmake lib/cmake/Preflight/PreflightConfigVersion.cmake \
  lib/libpf_launch.a include/preflight/launch/LaunchEntry.h include/preflight/platform/sim/SimPlatform.h; do
  [[ -f $work/prefix/$f ]] || { echo "the install left out $f"; exit 1; }
done
# The program finds nothing of the source tree: only the prefix.
cmake -S "$source/examples/embed" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
grep -q "Preflight [0-9.]* from $work/prefix/lib/cmake/Preflight" "$work.log" ||
  { echo "the example did not find the installed package:"; cat "$work.log"; exit 1; }
cmake --build "$work/build" >"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
"$work/build/embed"
