#!/usr/bin/env bash
# Builds the parsers' fuzz targets with clang and libFuzzer into build-fuzz/ (or
# $AUDIVANE_BUILD_DIR) and runs each for AUDIVANE_FUZZ_SECONDS (20 by default) through CTest.
# Only the fuzz targets and the libraries they link are built. Extra arguments go to ctest
# (for example -R settings). A crash leaves its input in build-fuzz/fuzz/<target>-crash-*.
# Longer runs by hand: build-fuzz/fuzz/fuzz_<target> -max_total_time=600 DIR fuzz/corpus/<target>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${AUDIVANE_BUILD_DIR:-$root/build-fuzz}"
"$root/tools/install-deps.sh"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" -DAUDIVANE_FUZZ=ON \
    -DAUDIVANE_FUZZ_SECONDS="${AUDIVANE_FUZZ_SECONDS:-20}" >/dev/null
cd "$build"
# Each fuzz test runs the program of the same name.
mapfile -t targets < <(ctest -N -L fuzz | sed -n 's/^ *Test *#[0-9]*: *\(fuzz_[a-z_]*\)$/\1/p')
cmake --build . --target "${targets[@]}"
ctest -L fuzz --output-on-failure "$@"
