#!/bin/sh
# Runs the disk read-out tests where the mount table does not show the root, as in a chroot or
# some containers: in a private mount namespace, /proc is replaced by a folder whose mount table
# lists /proc alone. Needs root and mount namespaces; skipped (77) otherwise.
#   no_mount_table.sh STORAGE_TESTS_PROGRAM
set -eu
[ "$(id -u)" = 0 ] || exit 77
command -v unshare >/dev/null || exit 77
unshare -m true 2>/dev/null || exit 77
exec unshare -m sh -c '
    mount -t tmpfs none /proc || exit 77
    mkdir -p /proc/self
    echo "22 1 0:5 / /proc rw,relatime shared:1 - proc proc rw" >/proc/self/mountinfo
    exec "$0" --gtest_filter="EspacoDisco.*"' "$1"
