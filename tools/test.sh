#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the tests labelled threaded under
# ThreadSanitizer (tools/test-sanitizers.sh, in build-tsan/). The loopback servers the tests need
# (Icecast and its sources) are started and stopped by CTest fixtures.
#   AUDIVANE_SANITIZERS="tsan" (the default) names the sanitizer runs ("tsan asan" adds the
#   AddressSanitizer one); "" runs none.
# Extra arguments go to cmake for the plain build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"
build="${AUDIVANE_BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure --timeout 600 -j "${AUDIVANE_TEST_JOBS:-2}")
for kind in ${AUDIVANE_SANITIZERS-tsan}; do
    "$root/tools/test-sanitizers.sh" "$kind"
done
