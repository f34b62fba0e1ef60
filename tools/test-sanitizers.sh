#!/usr/bin/env bash
# Builds and runs the tests under the sanitizers (tools/test.sh runs both after the plain suite).
#   tools/test-sanitizers.sh tsan   the tests labelled threaded under ThreadSanitizer (build-tsan/)
#   tools/test-sanitizers.sh asan   the whole suite under AddressSanitizer + UBSan (build-asan/)
# Extra arguments go to ctest (for example -R engine_). The Icecast fixture is started and
# stopped by CTest as in the ordinary run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-}"
shift || true
case "$kind" in
tsan)
    build="$root/build-tsan"
    AUDIVANE_BUILD_DIR="$build" "$root/tools/build.sh" -DAUDIVANE_TSAN=ON
    # The engine's tests set their own TSAN_OPTIONS (suppressions in recorder/engine/tests/tsan.supp).
    tests=(-L threaded)
    ;;
asan)
    build="$root/build-asan"
    AUDIVANE_BUILD_DIR="$build" "$root/tools/build.sh" -DAUDIVANE_ASAN=ON
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    tests=()
    ;;
*)
    echo "usage: $0 tsan|asan [ctest arguments]" >&2
    exit 2
    ;;
esac
cd "$build"
ctest --output-on-failure --timeout 900 -j "${AUDIVANE_TEST_JOBS:-2}" "${tests[@]}" "$@"
