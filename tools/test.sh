#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The loopback servers the tests need
# (Icecast and its sources) are started and stopped by CTest fixtures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$@"
build="${AUDIVANE_BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure --timeout 600 -j "${AUDIVANE_TEST_JOBS:-2}"
