#!/usr/bin/env bash
# Configures and builds into build/ (or $AUDIVANE_BUILD_DIR). Extra arguments go to cmake.
# AUDIVANE_BUILD_TARGET builds that target only (everything by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${AUDIVANE_BUILD_DIR:-$root/build}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" ${AUDIVANE_BUILD_TARGET:+--target "$AUDIVANE_BUILD_TARGET"}
