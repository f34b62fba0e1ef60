#!/usr/bin/env python3
"""Soak of the headless recorder on the loopback fixture: N stations recorded into one-minute
files with the clock running X times faster, one of them on a source that drops for a moment
every few clock minutes. Samples the recorder's resident memory, then stops it with SIGTERM and
checks that every file has its final name and that consecutive files join (no gap but the
dropped station's outages). Run on demand (not in ctest), from the repository:

  bench/engine_soak.py [--build build] [--stations 20] [--speed 30] [--minutes 10]
                       [--drop-every 10] [--drop-for 3]

--minutes is real time; --drop-every and --drop-for are real seconds. Prints the resident
memory after the first clock hour and at the end, and the file checks.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURE = os.path.join(ROOT, "tests", "fixture", "loopback.py")
FINAL = re.compile(r"^([0-9]{10})a([0-9]{10})\.mp3$")


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def fixture(d, *args):
    return subprocess.run([sys.executable, FIXTURE, "--dir", d, *args], capture_output=True, text=True)


def write_ini(path, stations):
    lines = ["[Configuracao]", "sAutoGravar=N", "iTempoGravar=1", "iTempoEspera2=50", "[URL]",
             f"noStreaming={len(stations)}"]
    for i, (name, url, local) in enumerate(stations):
        lines += [f"sDescricao{i}={name}", f"sUrl{i}={url}", f"sLocal{i}={local}", f"sBitrate{i}=64",
                  f"sSamplerate{i}=44100", f"sFormato{i}=MP3"]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def check_folder(folder):
    """(final files, leftover non-final files, gaps between consecutive files, empty files)"""
    names = sorted(os.listdir(folder))
    finals = [n for n in names if FINAL.match(n)]
    others = [n for n in names if not FINAL.match(n)]

    def key(stamp):  # ddMMyyHHmm -> yyMMddHHmm, to sort and compare
        return stamp[4:6] + stamp[2:4] + stamp[0:2] + stamp[6:10]

    spans = sorted((key(FINAL.match(n).group(1)), key(FINAL.match(n).group(2))) for n in finals)
    gaps = [(a, b) for a, b in zip(spans, spans[1:]) if a[1] != b[0]]
    empty = sum(1 for n in finals if os.path.getsize(os.path.join(folder, n)) == 0)
    return len(finals), others, gaps, empty  # gaps: pairs of (start, end) as yyMMddHHmm


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--stations", type=int, default=20)
    ap.add_argument("--speed", type=float, default=30.0)
    ap.add_argument("--minutes", type=float, default=10.0)
    ap.add_argument("--drop-every", type=float, default=10.0)
    ap.add_argument("--drop-for", type=float, default=3.0)
    ap.add_argument("--keep", action="store_true", help="keep the recordings folder")
    a = ap.parse_args()

    work = tempfile.mkdtemp(prefix="audivane-soak-")
    os.chmod(work, 0o755)  # Icecast may run as another user and writes its logs below
    fx = os.path.join(work, "fixture")
    prog = os.path.join(work, "programa")
    os.makedirs(prog)
    shutil.copy2(os.path.join(a.build, "bin", "Audivane"), prog)
    os.symlink(os.path.join(os.path.abspath(a.build), "bin", "Encoders"), os.path.join(prog, "Encoders"))
    r = fixture(fx, "start")
    if r.returncode != 0:
        sys.exit("fixture: " + r.stdout + r.stderr)
    recorder = None
    try:
        env = dict(l.split("=", 1) for l in open(os.path.join(fx, "fixture.env")).read().split())
        if fixture(fx, "start-source", "soakdrop", "mp3").returncode != 0:
            sys.exit("fixture: cannot start the source that drops")
        base = env["AUDIVANE_FIXTURE_ICECAST"]
        stations = [("drop", base + "/soakdrop", os.path.join(work, "rec", "drop"))]
        stations += [(f"s{i:02d}", env["AUDIVANE_FIXTURE_MP3"], os.path.join(work, "rec", f"s{i:02d}"))
                     for i in range(1, a.stations)]
        for _, _, local in stations:
            os.makedirs(local)
        ini = os.path.join(work, "soak.ini")
        write_ini(ini, stations)

        log = open(os.path.join(work, "recorder.log"), "w")
        recorder = subprocess.Popen([os.path.join(prog, "Audivane"), "--headless", "--ini", ini,
                                     "--assume-online", "--clock-speed", str(a.speed)],
                                    stdout=log, stderr=subprocess.STDOUT)
        start = time.monotonic()
        end = start + a.minutes * 60
        next_drop = start + a.drop_every
        drops = 0
        samples = []  # (clock minutes, RSS KiB)
        next_sample = start + 5
        while time.monotonic() < end:
            now = time.monotonic()
            if recorder.poll() is not None:
                sys.exit(f"the recorder ended by itself ({recorder.returncode}); see {work}/recorder.log")
            if now >= next_sample:
                kib = rss_kib(recorder.pid)
                samples.append(((now - start) * a.speed / 60.0, kib))
                print(f"clock {samples[-1][0]:7.1f} min  RSS {kib} KiB", flush=True)
                next_sample += 10
            if now >= next_drop:
                fixture(fx, "stop-source", "soakdrop")
                time.sleep(a.drop_for)
                fixture(fx, "start-source", "soakdrop", "mp3")
                drops += 1
                next_drop += a.drop_every
            time.sleep(0.5)
        recorder.send_signal(signal.SIGTERM)
        code = recorder.wait(timeout=120)
        recorder = None

        first_hour = next((k for m, k in samples if m >= 60), None)
        last = samples[-1][1] if samples else None
        print(f"\nrecorder exit code {code}; {a.stations} stations, clock x{a.speed}, "
              f"{a.minutes} real minutes = {a.minutes * a.speed / 60:.1f} clock hours, {drops} drops")
        if first_hour and last:
            peak = max(k for _, k in samples)
            print(f"RSS after the first clock hour {first_hour} KiB, at the end {last} KiB "
                  f"({100.0 * (last - first_hour) / first_hour:+.2f} %), peak {peak} KiB")
        ok = code == 0
        total = 0
        for name, _, local in stations:
            n, others, gaps, empty = check_folder(local)
            total += n
            allowed = drops if name == "drop" else 0
            bad = others or empty or len(gaps) > allowed
            ok = ok and not bad
            if bad or name in ("drop", "s01"):
                print(f"  {name}: {n} final files, {len(gaps)} gaps (allowed {allowed}), {empty} empty, "
                      f"not final: {others[:5]}; first gaps {gaps[:2]}")
        print(f"{total} final files in all; " + ("every file final, no gap but the outages" if ok else "FAILED"))
        return 0 if ok else 1
    finally:
        if recorder is not None:
            recorder.kill()
        fixture(fx, "stop")
        if a.keep:
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
