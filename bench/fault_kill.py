#!/usr/bin/env python3
"""Fault run: the headless recorder killed with SIGKILL at random moments over a sped-up day and
started again each time, as a service supervisor would. Two stations on one time-coded loopback
source (tests/fixture, see fault_common.py), one in MP3 and one in Ogg Vorbis, both with a
backup folder. At the end the recorder is stopped with SIGTERM and everything is checked:

  - every file has its final name (the crash recovery names what a kill left provisional);
  - every final file has a backup copy with the same bytes, and no interrupted copy is left;
  - every file decodes;
  - on the source's time line (from the time code in the sound itself): consecutive files of one
    run meet with no gap and nothing twice; between runs the sound missing is set against the
    outage (kill to restart), split into what the kill cut off (sound received but not yet
    written) and how long after the restart the first sound came in.

Run on demand (not in ctest), from the repository:

  bench/fault_kill.py [--build build] [--speed 60] [--hours 24] [--kills 20] [--file-minutes 5]
                      [--seed N] [--keep]
  bench/fault_kill.py --check WORKDIR     checks the recordings of a kept run again

--hours is clock time: at 60x a day takes 24 real minutes. Each start begins the recorder's fast
clock at the real time again, so the names of consecutive runs overlap (numbered names follow)
and a recovered file's end stamp, its last change in real time, may read earlier than its start:
the checks go by the files' creation times and their sound, not by their names.

A kill loses the sound the recorder held in memory (its encoders' queues, up to a second and a
batch); the outage itself is partly given back by the server's burst of past sound to a new
listener, which begins the first file after the restart (a negative "beyond"). The run fails on a
gap inside a run, a file that does not decode, a file not final, a backup missing or different,
more than CUT_OFF seconds cut off by a kill, or more than BEYOND seconds missing beyond an outage.
"""
import argparse
import json
import os
import random
import signal
import sys
import time

from fault_common import (Fixture, Recorder, Workdir, birth_time, check_backups, check_finals, copy_program,
                          empty_copies, log_lines, place_files, write_ini, BUILD)

GAP = 0.03  # seconds: a hand-over between files further off than this is a gap or a repeat
CUT_OFF = 1.5  # seconds: the most a kill may cut off (what the recorder held in memory)
# Seconds: the most sound that may be missing beyond an outage. The fixture's server bursts some
# 4 s of past sound to a new listener, more than a kill cuts off and a restart takes.
BEYOND = 0.5


def tolerance(x, y):
    """An MP3 without its LAME tag shows its start some 50 ms early."""
    return GAP + (0.08 if x.get("untagged") or y.get("untagged") else 0.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=BUILD, help="build folder (default $AUDIVANE_BUILD_DIR or build/)")
    ap.add_argument("--speed", type=float, default=60.0)
    ap.add_argument("--hours", type=float, default=24.0, help="clock hours the run lasts")
    ap.add_argument("--kills", type=int, default=20)
    ap.add_argument("--file-minutes", type=int, default=5)
    ap.add_argument("--restart-after", type=float, nargs=2, default=(0.2, 3.0),
                    help="real seconds from a kill to the restart: random between these")
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--check", metavar="WORKDIR", help="check the recordings of a kept run again")
    a = ap.parse_args()
    if a.check:
        with open(os.path.join(a.check, "run.json")) as f:
            r = json.load(f)
        ok = check(r["t0"], r["stations"], [tuple(o) for o in r["outages"]], os.path.join(a.check, "recorder.log"),
                   r["code"])
        return 0 if ok else 1
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    rnd = random.Random(seed)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))

    work = Workdir("audivane-fault-kill-", a.keep)
    fx = Fixture(work.path)
    rec = None
    try:
        fx.start()
        program = copy_program(a.build, work.path)
        stations = []
        for name, fmt in (("tc-mp3", "MP3"), ("tc-ogg", "OGG")):
            st = {"name": name, "url": fx.url, "format": fmt, "bitrate": 64,
                  "local": os.path.join(work.path, "rec", name), "backup": os.path.join(work.path, "backup", name)}
            os.makedirs(st["local"])
            os.makedirs(st["backup"])
            stations.append(st)
        ini = os.path.join(work.path, "Audivane.ini")
        write_ini(ini, stations, a.file_minutes)
        log = os.path.join(work.path, "recorder.log")
        rec = Recorder(program, ini, a.speed, log)

        total = a.hours * 3600 / a.speed
        moments = sorted(rnd.uniform(3, total - 3) for _ in range(a.kills))
        print(f"seed {seed}; {a.kills} kills over {total:.0f} real s ({a.hours:g} clock hours at {a.speed:g}x), "
              f"files of {a.file_minutes} clock min ({a.file_minutes * 60 / a.speed:.1f} real s)", flush=True)
        begin = time.time()
        rec.start()
        outages = []
        for k, at in enumerate(moments):
            # At least a second of recording after each restart.
            now = time.time()
            target = max(begin + at, rec.runs[-1][0] + 1.0)
            while time.time() < target:
                if not rec.alive():
                    sys.exit(f"the recorder ended by itself (exit {rec.proc.returncode}); see {log}")
                time.sleep(0.05)
            killed = rec.kill()
            time.sleep(rnd.uniform(*a.restart_after))
            started = rec.start()
            outages.append((killed, started))
            print(f"kill {k + 1:2d} at {killed - begin:7.1f} s, restart {started - killed:4.1f} s later",
                  flush=True)
        end = begin + total
        while time.time() < max(end, rec.runs[-1][0] + 10):
            if not rec.alive():
                sys.exit(f"the recorder ended by itself (exit {rec.proc.returncode}); see {log}")
            time.sleep(0.2)
        code = rec.stop()
        rec = None
        with open(os.path.join(work.path, "run.json"), "w") as f:
            json.dump({"t0": fx.t0, "stations": stations, "outages": outages, "code": code}, f)
        ok = check(fx.t0, stations, outages, log, code)
        print("PASSED" if ok else "FAILED")
        return 0 if ok else 1
    finally:
        if rec is not None:
            rec.ensure_dead()
        fx.stop()
        work.close()


def check(t0, stations, outages, log, code):
    ok = code == 0
    print(f"\nrecorder exit code {code} at the final stop")
    starts = [t for t, text in log_lines(log) if text.startswith("### start")]
    ends = [t for t, text in log_lines(log) if text.startswith("### killed") or text.startswith("### stopped")]
    runs = list(zip(starts, ends))
    recovered = sum(1 for _, text in log_lines(log) if "## RECUPERADO" in text)
    print(f"{len(runs)} runs, {len(outages)} kills; {recovered} files recovered from provisional names")
    for st in stations:
        final, prov, other = check_finals(st["local"])
        copied, missing, different, leftovers = check_backups(st["local"], st["backup"])
        empty = empty_copies(st["backup"])
        paths = [os.path.join(st["local"], n) for n in final]
        born = birth_time(paths)
        files = sorted(paths, key=lambda p: born[p])
        placed = place_files(files, born, t0, runs)
        errors = [(os.path.basename(r["path"]), e) for _, r in placed for e in r["errors"]]
        bad_final = bool(prov or other)
        bad_backup = bool(missing or different or leftovers)
        print(f"\n{st['name']}: {len(final)} final files, {len(prov)} provisional, {len(other)} other; backups "
              f"{copied} whole, {len(missing)} missing, {len(different)} different, {len(leftovers)} leftovers, "
              f"{len(empty)} empty copies; "
              f"{len(errors)} decode errors")
        if bad_final:
            print("   not final:", (prov + other)[:8])
        if bad_backup:
            print("   backup missing:", missing[:5], "different:", different[:5], "leftovers:", leftovers[:5])
        for e in errors[:5]:
            print("   decode error:", e)
        ok = ok and not bad_final and not bad_backup and not errors

        on_line = [(k, r) for k, r in placed if r["start"] is not None]
        unplaced = len(placed) - len(on_line)
        assumed = sum(1 for _, r in placed if r.get("assumed"))
        inner = [(os.path.basename(r["path"]), j) for _, r in on_line for j in r["jumps"]]
        within, across = [], []
        for (k1, x), (k2, y) in zip(on_line, on_line[1:]):
            (within if k1 == k2 else across).append((k1, k2, x, y))
        worst = max((abs(y["start"] - x["end"]) for _, _, x, y in within), default=0.0)
        gaps = [(k1 + 1, os.path.basename(y["path"]), round(y["start"] - x["end"], 3))
                for k1, _, x, y in within if abs(y["start"] - x["end"]) > tolerance(x, y)]
        print(f"   {len(on_line)} files on the time line ({assumed} without a whole beep placed after the previous "
              f"one, {unplaced} not placed); hand-overs within a run: worst {worst * 1000:.0f} ms off, "
              f"{len(gaps)} beyond {GAP * 1000:.0f} ms; {len(inner)} jumps inside files")
        for g in gaps[:8]:
            print(f"      run {g[0]}: before {g[1]}: {g[2]:+.3f} s" + (" (missing)" if g[2] > 0 else " (twice)"))
        for j in inner[:8]:
            print(f"      inside {j[0]}: at source {j[1][0]} s, {j[1][1]:+.3f} s")
        ok = ok and not gaps and not inner

        # Across the kills: the sound missing between the last sound before and the first after,
        # against the outages (kill to restart) in between.
        print(f"   {'kills':>6} {'outage':>7} {'missing':>8} {'beyond':>7} {'cut off':>8} {'1st file':>8}   "
              f"(real s; beyond = missing - outage, negative where the server's burst gave sound back; "
              f"cut off: sound received but not yet in the file at the kill; 1st file: restart to first file)")
        tot_out = tot_missing = tot_beyond = 0.0
        worst_beyond = worst_cut = -1e9
        for k1, k2, x, y in across:
            outage = sum(s - k for k, s in outages[k1:k2])
            miss = y["start"] - x["end"]
            lags = [r["born"] - t0 - r["start"] for k, r in on_line if k == k1][1:]
            lag = sorted(lags)[len(lags) // 2] if lags else 4.0
            cut_off = (outages[k1][0] - t0 - lag) - x["end"]
            first = y["born"] - outages[k2 - 1][1]
            tot_out += outage
            tot_missing += max(0.0, miss)
            tot_beyond += miss - outage
            worst_beyond = max(worst_beyond, miss - outage)
            worst_cut = max(worst_cut, cut_off)
            kills = f"{k1 + 1}" if k2 == k1 + 1 else f"{k1 + 1}-{k2}"
            print(f"   {kills:>6} {outage:7.2f} {miss:8.2f} {miss - outage:+7.2f} {cut_off:8.2f} {first:8.2f}")
        print(f"   in all: outages {tot_out:.1f} s, sound missing {tot_missing:.1f} s, beyond the outages "
              f"{tot_beyond:+.1f} s (worst single {worst_beyond:+.2f} s); at most {worst_cut:.2f} s cut off by a kill")
        ok = ok and worst_cut <= CUT_OFF and worst_beyond <= BEYOND
    return ok


if __name__ == "__main__":
    sys.exit(main())
