#!/usr/bin/env bash
# Installs what is missing, builds, and starts the recorder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
build="${AUDIVANE_BUILD_DIR:-$root/build}"
exec "$build/bin/Audivane" --headless "$@"
