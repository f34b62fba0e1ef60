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
    AUDIVANE_BUILD_DIR="$build" AUDIVANE_BUILD_TARGET=threaded_tests "$root/tools/build.sh" -DAUDIVANE_TSAN=ON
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
# Without /etc/localtime (a minimal root) and without TZ, the C library reloads the time zone at
# every local-time call, freeing and copying its name unlocked as far as ThreadSanitizer can see:
# every threaded test would report that race. TZ=UTC is what the library falls back to anyway.
if [ -z "${TZ:-}" ] && [ ! -e /etc/localtime ]; then
    export TZ=UTC
fi
cd "$build"
ctest --output-on-failure --timeout 900 -j "${AUDIVANE_TEST_JOBS:-2}" "${tests[@]}" "$@"
