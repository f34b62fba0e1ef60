#!/usr/bin/env bash
# Lists the C++ files that differ from .clang-format and fails when there are any.
# With --fix, formats them in place instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
# One clang-format for all the files: a busy machine starts one process, not hundreds.
if report="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)"; then
    exit 0
fi
printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/not formatted: \1/p' | sort -u
exit 1
