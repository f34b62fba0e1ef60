#!/usr/bin/env bash
# Checks the README's promise where a new user starts: a brand-new minimal Debian 12 root
# (debootstrap), the current HEAD cloned into /root/audivane (mode 700, as root's home is), and
# both README commands run there as root:
#   AUDIVANE_DEMO_SECONDS=150 bash tools/run-recorder.sh   must leave final recordings
#   bash tools/test.sh                                     must pass
# Prints the time of each step. Needs root (debootstrap, mounts, chroot) and the package mirror.
# The root lives in a temporary folder and is unmounted and removed however the check ends
# (AUDIVANE_KEEP_ROOT=1 keeps it, unmounted, for a look afterwards).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
    echo "check-fresh-root: run as root (debootstrap, mount and chroot need it)" >&2
    exit 2
fi

newroot="$(mktemp -d /tmp/audivane-fresh-root.XXXXXX)"
chmod 755 "$newroot" # it becomes "/", which every user passes through (mktemp made it 700)
mounts=(proc sys dev dev/pts dev/shm)

# Processes still running inside the new root (a test's leftover server) hold its mounts:
# end them, each by its id, before unmounting.
end_processes_inside() {
    local link pid found=()
    for link in /proc/[0-9]*/root; do
        pid="${link#/proc/}"
        pid="${pid%/root}"
        [ "$(readlink "$link" 2>/dev/null)" = "$newroot" ] && found+=("$pid")
    done
    [ ${#found[@]} -eq 0 ] && return 0
    echo "check-fresh-root: ending processes left in the root: ${found[*]}"
    kill -TERM "${found[@]}" 2>/dev/null || true
    sleep 3
    kill -KILL "${found[@]}" 2>/dev/null || true
}

mounted_inside() { awk -v r="$newroot/" 'index($2, r) == 1 { print $2 }' /proc/self/mounts; }

# On failure the logs that tell why are kept beside the root, which goes.
keep_logs() {
    local logs clone="$newroot/root/audivane"
    logs="$(mktemp -d /tmp/audivane-fresh-root-logs.XXXXXX)"
    for d in build/demo/fixture/log build/fixture/log build/sound-server build/Testing/Temporary \
        build-tsan/Testing/Temporary build-asan/Testing/Temporary; do
        if [ -d "$clone/$d" ]; then
            mkdir -p "$logs/$d"
            cp -r "$clone/$d/." "$logs/$d/" 2>/dev/null
        fi
    done
    echo "check-fresh-root: logs kept in $logs" >&2
}

cleanup() {
    local status=$?
    set +e # every step of the clean-up runs
    [ "$status" -ne 0 ] && [ -d "$newroot/root/audivane" ] && keep_logs
    end_processes_inside
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        mountpoint -q "$newroot/${mounts[$i]}" 2>/dev/null && umount "$newroot/${mounts[$i]}"
    done
    if [ -n "$(mounted_inside)" ]; then
        # Never remove a tree that still reaches the host's /dev, /proc or /sys.
        echo "check-fresh-root: still mounted, $newroot left in place:" >&2
        mounted_inside >&2
    elif [ "${AUDIVANE_KEEP_ROOT:-}" = 1 ]; then
        echo "check-fresh-root: the root is kept in $newroot"
    else
        rm -rf --one-file-system "$newroot"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$(date +%s)
step_started=$started
step() {
    local now
    now=$(date +%s)
    printf 'check-fresh-root: %-40s %4d s\n' "$1" $((now - step_started))
    step_started=$now
}

if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null
fi
mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
debootstrap --variant=minbase bookworm "$newroot" "${mirror:-http://deb.debian.org/debian}" \
    >"$newroot.debootstrap.log" 2>&1 || {
    tail -20 "$newroot.debootstrap.log" >&2
    rm -f "$newroot.debootstrap.log"
    exit 1
}
rm -f "$newroot.debootstrap.log"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    cp /etc/apt/sources.list.d/debian.sources "$newroot/etc/apt/sources.list.d/"
    rm -f "$newroot/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$newroot/etc/"
mount -t proc proc "$newroot/proc"
mount --bind /sys "$newroot/sys"
mount --bind /dev "$newroot/dev"
mount --bind /dev/pts "$newroot/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$newroot/dev/shm"
step "minimal Debian 12 root (debootstrap)"

git clone -q "$repo" "$newroot/root/audivane"
echo "check-fresh-root: cloned $(git -C "$newroot/root/audivane" log -1 --format='%h %s')"
echo "check-fresh-root: /root is mode $(stat -c %a "$newroot/root")"
step "clone into /root/audivane"

# As a new user has it: a login shell as root, the clone in root's home, nothing else set
# (but AUDIVANE_SANITIZERS, when the caller sets it, for a shorter run of tools/test.sh).
inside() {
    local pass=()
    [ -n "${AUDIVANE_SANITIZERS+set}" ] && pass=("AUDIVANE_SANITIZERS=$AUDIVANE_SANITIZERS")
    chroot "$newroot" /usr/bin/env -i HOME=/root TERM=dumb "${pass[@]}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -lc "cd /root/audivane && $1"
}

inside 'AUDIVANE_DEMO_SECONDS=150 bash tools/run-recorder.sh'
step "run-recorder.sh (install, build, 150 s)"

demo="$newroot/root/audivane/build/demo/gravacoes"
final='^[0-9]{10}a[0-9]{10}(-[0-9]+)?\.(mp3|ogg)$'
for station in "Demo MP3" "Demo OGG" "Backup Demo MP3"; do
    count=$(find "$demo/$station" -maxdepth 1 -type f -size +0 -printf '%f\n' | grep -cE "$final" || true)
    provisional=$(find "$demo/$station" -maxdepth 1 -type f -printf '%f\n' | grep -cvE "$final" || true)
    echo "check-fresh-root: $station: $count final recording(s), $provisional other file(s)"
    least=2
    [ "$station" = "Backup Demo MP3" ] && least=1
    if [ "$count" -lt "$least" ] || [ "$provisional" -ne 0 ]; then
        echo "check-fresh-root: $station: expected at least $least final recording(s) and nothing else" >&2
        exit 1
    fi
done
leftover=$(find "$newroot/tmp" -maxdepth 1 -name 'audivane-icecast-*' | wc -l)
if [ "$leftover" -ne 0 ]; then
    echo "check-fresh-root: run-recorder.sh left its Icecast folder in /tmp" >&2
    exit 1
fi

inside 'bash tools/test.sh'
step "test.sh (build and run every test)"

printf 'check-fresh-root: %-40s %4d s\n' "total" $(($(date +%s) - started))
