#!/usr/bin/env python3
"""Fault run: the recording disk fills up. Two stations (MP3 and Ogg Vorbis, one time-coded
loopback source, see fault_common.py) record into a small tmpfs mounted for the run; their backup
folders are on the ordinary disk. After a while a filler file takes all the space left; some
clock minutes later it is deleted. Then the recorder is stopped with SIGTERM and checked:

  - the log while the disk was full: its lines about the failure, per clock minute and per real
    minute (it should say so about once a minute, not at every write);
  - when recording stopped after the disk filled and when it resumed after space came back
    (from the time code in the recorded sound);
  - every file final; every file closed before the disk filled decodes cleanly and is the same
    as its backup copy (nothing damaged it).

Needs root (mount). The tmpfs is unmounted however the run ends. Run on demand (not in ctest):

  bench/fault_full_disk.py [--build build] [--speed 10] [--file-minutes 1] [--size-mib 4]
                           [--before 20] [--full-minutes 10] [--after 30] [--keep]

--before and --after are real seconds; --full-minutes is clock time.
"""
import argparse
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from fault_common import (Fixture, Recorder, Workdir, birth_time, check_backups, check_finals, copy_program,
                          empty_copies, log_lines, place_files, write_ini, BUILD)

# Lines that report a failure (anything else in the log is its routine).
FAILURE = re.compile(r"(?i)unexpectedly|not started|not written|not recorded|espa[cç]o|no space|#ERRO#|"
                     r"Erros\.log|falh|cannot|error")


def mount_tmpfs(path, size_mib):
    os.makedirs(path, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_mib}m,mode=0755", "tmpfs", path], check=True)


def unmount(path):
    for _ in range(20):
        if subprocess.run(["umount", path], capture_output=True).returncode == 0:
            return True
        time.sleep(0.5)  # a process that still has a file open there
    return subprocess.run(["umount", "-l", path], capture_output=True).returncode == 0


def fill(folder):
    """Writes a filler file until the file system refuses; its size."""
    path = os.path.join(folder, "filler")
    written = 0
    block = b"\0" * 65536
    with open(path, "wb", buffering=0) as f:
        while True:
            try:
                written += f.write(block)
            except OSError:
                break
    # What a 64 KiB block could not take, byte by byte at the end.
    with open(path, "ab", buffering=0) as f:
        for _ in range(65536):
            try:
                if f.write(b"\0") != 1:
                    break
                written += 1
            except OSError:
                break
    return path, written


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=BUILD, help="build folder (default $AUDIVANE_BUILD_DIR or build/)")
    ap.add_argument("--speed", type=float, default=10.0)
    ap.add_argument("--file-minutes", type=int, default=1)
    ap.add_argument("--size-mib", type=int, default=4)
    ap.add_argument("--before", type=float, default=20.0, help="real seconds of recording before the disk fills")
    ap.add_argument("--full-minutes", type=float, default=10.0, help="clock minutes the disk stays full")
    ap.add_argument("--after", type=float, default=30.0, help="real seconds of recording after space returns")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("needs root: it mounts a tmpfs")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    signal.signal(signal.SIGINT, lambda *_: sys.exit("interrupted"))

    work = Workdir("audivane-fault-disk-", a.keep)
    disk = os.path.join(work.path, "disk")
    mounted = False
    fx = Fixture(work.path)
    rec = None
    try:
        mount_tmpfs(disk, a.size_mib)
        mounted = True
        fx.start()
        program = copy_program(a.build, work.path)
        stations = []
        for name, fmt in (("tc-mp3", "MP3"), ("tc-ogg", "OGG")):
            st = {"name": name, "url": fx.url, "format": fmt, "bitrate": 64, "local": os.path.join(disk, name),
                  "backup": os.path.join(work.path, "backup", name)}
            os.makedirs(st["local"])
            os.makedirs(st["backup"])
            stations.append(st)
        ini = os.path.join(work.path, "Audivane.ini")
        write_ini(ini, stations, a.file_minutes)
        log = os.path.join(work.path, "recorder.log")
        rec = Recorder(program, ini, a.speed, log)
        full_s = a.full_minutes * 60 / a.speed
        print(f"tmpfs of {a.size_mib} MiB; clock {a.speed:g}x, files of {a.file_minutes} clock min; "
              f"{a.before:g} s recording, then the disk full for {a.full_minutes:g} clock min ({full_s:.0f} real s), "
              f"then {a.after:g} s more", flush=True)

        def run_for(seconds):
            end = time.time() + seconds
            while time.time() < end:
                if not rec.alive():
                    sys.exit(f"the recorder ended by itself (exit {rec.proc.returncode}); see {log}")
                time.sleep(0.2)

        rec.start()
        run_for(a.before)
        filler, size = fill(disk)
        t_full = time.time()
        rec.note(f"disk full ({size} bytes of filler)")
        print(f"disk full at {t_full - rec.runs[0][0]:.1f} s ({size / 1048576:.2f} MiB of filler)", flush=True)
        run_for(full_s)
        os.unlink(filler)
        t_free = time.time()
        rec.note("space back")
        print(f"space back at {t_free - rec.runs[0][0]:.1f} s", flush=True)
        run_for(a.after)
        code = rec.stop()
        rec = None
        ok = check(fx.t0, stations, log, code, t_full, t_free, a.speed)
        print("PASSED" if ok else "FAILED")
        return 0 if ok else 1
    finally:
        if rec is not None:
            rec.ensure_dead()
        fx.stop()
        if mounted and a.keep:
            shutil.copytree(disk, os.path.join(work.path, "disk-copy"), ignore_dangling_symlinks=True)
        if mounted and not unmount(disk):
            print("could not unmount", disk, file=sys.stderr)
        work.close()


def check(t0, stations, log, code, t_full, t_free, speed):
    ok = code == 0
    print(f"\nrecorder exit code {code}")
    # The log while the disk was full.
    full_lines = [(t, x) for t, x in log_lines(log, t_full, t_free) if FAILURE.search(x) and "###" not in x]
    real_min = (t_free - t_full) / 60
    clock_min = real_min * speed
    kinds = collections.Counter(re.sub(r"[0-9]+(\.[0-9]+)?", "N", re.sub(r"/\S+", "PATH", x))[:150]
                                for _, x in full_lines)
    n = len(stations)
    print(f"while full ({clock_min:.1f} clock min, {real_min * 60:.0f} real s): {len(full_lines)} failure lines in "
          f"the log for {n} stations, {len(full_lines) / clock_min / n:.2f} per station and clock minute "
          f"({len(full_lines) / real_min / n:.1f} per real minute); "
          f"{sum(1 for _, x in log_lines(log, t_full, t_free) if 'ENCODE CMD' in x)} encoder starts")
    for k, n in kinds.most_common(8):
        print(f"   {n:4d} x {k}")
    says_full = any(re.search(r"(?i)no space|espa[cç]o|disk .* is full", x) for _, x in full_lines)
    ok = ok and says_full and len(full_lines) / clock_min <= 3 * len(stations)
    print("   the log names the lack of space" if says_full else "   the log never says the disk is full")

    for st in stations:
        final, prov, other = check_finals(st["local"])
        copied, missing, different, leftovers = check_backups(st["local"], st["backup"])
        empty_backup = empty_copies(st["backup"])
        paths = [os.path.join(st["local"], n) for n in final]
        born = birth_time(paths)
        files = sorted(paths, key=lambda p: born[p])
        placed = [r for _, r in place_files(files, born, t0)]
        closed_before = [r for r in placed if os.path.getmtime(r["path"]) < t_full]
        damaged = [os.path.basename(r["path"]) for r in closed_before
                   if r["errors"] or os.path.basename(r["path"]) in different]
        empty = sum(1 for p in files if os.path.getsize(p) <= 2048)
        print(f"\n{st['name']}: {len(final)} final files ({empty} of 2 KiB or less), {len(prov)} provisional, "
              f"{len(other)} other; backups {copied} whole, {len(missing)} missing, {len(different)} different, "
              f"{len(leftovers)} leftovers, {len(empty_backup)} empty copies")
        print(f"   {len(closed_before)} files closed before the disk filled: {len(damaged)} damaged {damaged[:5]}")
        errors = [(os.path.basename(r["path"]), r["errors"][:2]) for r in placed if r["errors"]]
        for e in errors[:5]:
            print("   decode errors:", e)
        # The time line: the gaps, and where they lie against the full disk.
        on_line = [r for r in placed if r["start"] is not None]
        lags = sorted(r["born"] - t0 - r["start"] for r in on_line[1:]) or [4.0]
        lag = lags[len(lags) // 2]
        gaps = [(x, y) for x, y in zip(on_line, on_line[1:])
                if y["start"] - x["end"] > 0.03 + (0.08 if x["untagged"] or y["untagged"] else 0)]
        inner = [(os.path.basename(r["path"]), j) for r in on_line for j in r["jumps"]]
        after = [r for r in placed if r["born"] >= t_free and os.path.getsize(r["path"]) > 0]
        if after:
            first = after[0]["born"] - t_free
            print(f"   first file with sound after the space's return: created {first:.2f} s later "
                  f"({first * speed / 60:.2f} clock min)")
        for x, y in gaps:
            stop = x["end"] + t0 + lag - t_full
            resume = y["start"] + t0 + lag - t_free
            print(f"   gap of {y['start'] - x['end']:.2f} s: sound stops {stop:+.2f} s from the fill, comes back "
                  f"{resume:+.2f} s from the space's return ({resume * speed / 60:+.2f} clock min)")
        for j in inner[:5]:
            print(f"   inside {j[0]}: {j[1]}")
        late = [g for g in gaps if (g[1]["start"] + t0 + lag - t_free) * speed > 70]
        ok = ok and not prov and not other and not damaged and len(gaps) <= 1 and not leftovers and not late
    return ok


if __name__ == "__main__":
    sys.exit(main())
