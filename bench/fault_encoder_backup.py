#!/usr/bin/env python3
"""Fault run: an encoder killed in the middle of a file, and a backup folder that disappears and
comes back. Two stations (MP3 and Ogg Vorbis, one time-coded loopback source, see
fault_common.py), each with a backup folder:

  1. the MP3 station's encoder (lame) is killed with SIGKILL halfway through a file, later the
     Ogg station's (oggenc) with SIGTERM: how much sound is lost (from the time code in the
     recordings), how long until the station records again, what the log says;
  2. the MP3 station's backup folder is renamed away for some clock minutes (cuts happen
     meanwhile), then back: what the log says, whether every copy is made once it is back.

At the end the recorder is stopped with SIGTERM and every file is checked: final name, decodes,
a whole backup copy, no interrupted copy left. Run on demand (not in ctest):

  bench/fault_encoder_backup.py [--build build] [--speed 10] [--file-minutes 2] [--away-minutes 6] [--keep]
"""
import argparse
import os
import signal
import sys
import time

from fault_common import (Fixture, Recorder, Workdir, birth_time, check_backups, check_finals, copy_program,
                          empty_copies, log_lines, place_files, write_ini, BUILD)


def encoder_of(recorder_pid, folder):
    """(pid, program) of the recorder's encoder that writes into folder, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            if parent != recorder_pid:
                continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                args = [x.decode(errors="replace") for x in f.read().split(b"\0") if x]
        except (OSError, ValueError, IndexError):
            continue
        if any(x.startswith(folder + "/") for x in args):
            return int(entry), os.path.basename(args[0])
    return None


def provisional(folder):
    return [n for n in os.listdir(folder) if "a" not in n.split(".")[0]]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=BUILD, help="build folder (default $AUDIVANE_BUILD_DIR or build/)")
    ap.add_argument("--speed", type=float, default=10.0)
    ap.add_argument("--file-minutes", type=int, default=2)
    ap.add_argument("--away-minutes", type=float, default=6.0, help="clock minutes the backup folder is away")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    signal.signal(signal.SIGINT, lambda *_: sys.exit("interrupted"))

    work = Workdir("audivane-fault-enc-", a.keep)
    fx = Fixture(work.path)
    rec = None
    renamed = None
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
        file_s = a.file_minutes * 60 / a.speed
        print(f"clock {a.speed:g}x, files of {a.file_minutes} clock min ({file_s:.0f} real s)", flush=True)

        def run_until(cond, limit):
            end = time.time() + limit
            while time.time() < end:
                if not rec.alive():
                    sys.exit(f"the recorder ended by itself (exit {rec.proc.returncode}); see {log}")
                if cond():
                    return True
                time.sleep(0.05)
            return False

        rec.start()
        events = []
        for st, sig in ((stations[0], signal.SIGKILL), (stations[1], signal.SIGTERM)):
            # Halfway through a file that began at a cut.
            run_until(lambda: False, file_s * 1.5)
            prov = provisional(st["local"])
            if not prov:
                sys.exit(f"{st['name']}: nothing being recorded")
            born = birth_time([os.path.join(st["local"], prov[0])])
            start = list(born.values())[0]
            run_until(lambda: time.time() >= start + file_s / 2, file_s)
            enc = encoder_of(rec.proc.pid, st["local"])
            if enc is None:
                sys.exit(f"{st['name']}: its encoder was not found")
            killed = time.time()
            os.kill(enc[0], sig)
            rec.note(f"encoder {enc[1]} ({enc[0]}) of {st['name']} sent signal {int(sig)}")
            # When does the station record again (a new encoder writing into its folder)?
            back = None
            if run_until(lambda: (encoder_of(rec.proc.pid, st["local"]) or (0,))[0] not in (0, enc[0]),
                         file_s * 2):
                back = time.time() - killed
            events.append((st, enc[1], int(sig), killed, back))
            print(f"{st['name']}: {enc[1]} sent signal {int(sig)} at {killed - rec.runs[0][0]:.1f} s; "
                  + (f"a new encoder {back:.2f} s later" if back is not None else "no new encoder"), flush=True)

        # The backup folder away for some clock minutes, then back.
        st = stations[0]
        renamed = st["backup"] + ".away"
        os.rename(st["backup"], renamed)
        away = time.time()
        rec.note(f"backup folder of {st['name']} renamed away")
        run_until(lambda: False, a.away_minutes * 60 / a.speed)
        os.rename(renamed, st["backup"])
        renamed = None
        returned = time.time()
        rec.note(f"backup folder of {st['name']} back")
        print(f"{st['name']}: backup folder away for {returned - away:.0f} real s", flush=True)
        # Two more cuts, so that the copies left over are tried again.
        run_until(lambda: False, file_s * 2.2)
        code = rec.stop()
        rec = None
        ok = check(fx.t0, stations, log, code, events, away, returned, a.speed)
        print("PASSED" if ok else "FAILED")
        return 0 if ok else 1
    finally:
        if rec is not None:
            rec.ensure_dead()
        if renamed is not None:
            os.rename(renamed, renamed[:-len(".away")])
        fx.stop()
        work.close()


def check(t0, stations, log, code, events, away, returned, speed):
    ok = code == 0
    print(f"\nrecorder exit code {code}")
    lines = log_lines(log)
    for st, program, sig, killed, back in events:
        said = [x for t, x in lines if killed <= t < killed + 30 and (program in x or st["name"] in x)
                and "ENCODE CMD" not in x and "Canal" not in x]
        print(f"\n{st['name']}: {program} sent signal {sig}; the log then said:")
        for x in said[:4]:
            print("   ", x[:240])
    during = [x for t, x in lines if away <= t < returned and ("BACKUP" in x or "backup" in x or "cópia" in x)]
    after = [x for t, x in lines if t >= returned and ("BACKUP" in x or "backup" in x or "cópia" in x)]
    print(f"\nbackup folder away: {len(during)} log lines about it while away, {len(after)} after its return")
    for x in during[:3] + after[:3]:
        print("   ", x[:240])

    for st in stations:
        final, prov, other = check_finals(st["local"])
        copied, missing, different, leftovers = check_backups(st["local"], st["backup"])
        empty = empty_copies(st["backup"])
        paths = [os.path.join(st["local"], n) for n in final]
        born = birth_time(paths)
        files = sorted(paths, key=lambda p: born[p])
        placed = [r for _, r in place_files(files, born, t0)]
        errors = [(os.path.basename(r["path"]), r["errors"][:1]) for r in placed if r["errors"]]
        print(f"\n{st['name']}: {len(final)} final files, {len(prov)} provisional, {len(other)} other; backups "
              f"{copied} whole, {len(missing)} missing, {len(different)} different, {len(leftovers)} leftovers, "
              f"{len(empty)} empty copies; "
              f"{len(errors)} files with decode errors {errors[:3]}")
        on_line = [r for r in placed if r["start"] is not None]
        for x, y in zip(on_line, on_line[1:]):
            d = y["start"] - x["end"]
            if abs(d) > 0.03 + (0.08 if x["untagged"] or y["untagged"] else 0):
                print(f"   {'gap' if d > 0 else 'repeat'} of {abs(d):.2f} s between {os.path.basename(x['path'])} "
                      f"and {os.path.basename(y['path'])} ({d * speed / 60:+.2f} clock min)")
        for r in on_line:
            for j in r["jumps"]:
                print(f"   inside {os.path.basename(r['path'])}: {j}")
        ok = ok and not prov and not other and not missing and not different and not leftovers
    return ok


if __name__ == "__main__":
    sys.exit(main())
