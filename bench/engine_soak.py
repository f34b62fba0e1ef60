#!/usr/bin/env python3
"""Soak of the headless recorder on the loopback fixture: N stations recorded into one-minute
files with the clock running X times faster, one of them on a source that drops for a moment
every few seconds. Samples the recorder's resident memory (and its anonymous and file-backed
parts), then stops it with SIGTERM and checks every station's folder:
  - every file has its final name and none is empty;
  - no gap but the outages: the durations of consecutive files (from their MP3 tags) add up to the
    time between their minute stamps, one stretch of sound at a time (from the start or from a
    reconnection to the next); the sound is held across a cut, so they add up even where the names
    show that a rotation took long. A steady station has one stretch, the dropping one one more per
    drop at most;
  - every file decodes (all files of a station in one ffmpeg run).
Run on demand (not in ctest), from the repository:

  bench/engine_soak.py [--build build] [--stations 20] [--speed 30] [--minutes 10]
                       [--drop-every 10] [--drop-for 3] [--tolerance 1] [--no-decode] [--keep]
  bench/engine_soak.py --check WORKDIR --speed X     checks the recordings of a kept run again
  bench/engine_soak.py --wrap "heaptrack -o FILE" --kill ...   the live heap by call site

--minutes, --drop-every, --drop-for and --tolerance are real time. For a day of clock time at
60x: --minutes 24 --speed 60.
"""
import argparse
import datetime
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURE = os.path.join(ROOT, "tests", "fixture", "loopback.py")
FINAL = re.compile(r"^([0-9]{10})a([0-9]{10})(-[0-9]+)?\.mp3$")  # -N: a later file of the same minutes


def rss_kib(pid):
    """(resident, of it anonymous, of it file-backed) KiB; the file-backed part is the code and
    data of the libraries, which grows as paths run for the first time."""
    values = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(("VmRSS:", "RssAnon:", "RssFile:")):
                    values[line.split(":")[0]] = int(line.split()[1])
    except OSError:
        pass
    return values.get("VmRSS"), values.get("RssAnon"), values.get("RssFile")


def find_pid(program, fallback):
    """The recorder's own process (under a wrapper, the wrapper's child that runs it)."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0] == program.encode():
                        return int(entry)
            except OSError:
                pass
    return fallback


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


def stamp_clock(stamp):
    """ddMMyyHHmm -> clock seconds (a datetime timestamp), for sorting and arithmetic."""
    return datetime.datetime.strptime(stamp, "%d%m%y%H%M").timestamp()


def mp3_samples(path):
    """(samples, rate) of an MP3 file from its Xing/Info and LAME tags (frames times samples per
    frame, less the encoder's delay and padding), or None when the file carries no such tag."""
    with open(path, "rb") as f:
        head = f.read(4096)
        pos = 0
        if head[:3] == b"ID3":
            pos = 10 + ((head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9])
            f.seek(pos)
            head = f.read(1024)
            pos = 0
    h = head[pos:pos + 4]
    if len(h) < 4 or h[0] != 0xFF or (h[1] & 0xE0) != 0xE0 or (h[1] >> 1) & 3 != 1:
        return None  # not an MPEG audio layer III frame
    version = (h[1] >> 3) & 3  # 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    rate_index = (h[2] >> 2) & 3
    if version == 1 or rate_index == 3:
        return None
    rate = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000), 0: (11025, 12000, 8000)}[version][rate_index]
    per_frame = 1152 if version == 3 else 576
    mono = (h[3] >> 6) & 3 == 3
    x = pos + 4 + ((17 if mono else 32) if version == 3 else (9 if mono else 17))
    if head[x:x + 4] not in (b"Xing", b"Info"):
        return None
    flags = struct.unpack(">I", head[x + 4:x + 8])[0]
    p = x + 8
    if not flags & 1:
        return None
    frames = struct.unpack(">I", head[p:p + 4])[0]
    p += 4 + (4 if flags & 2 else 0) + (100 if flags & 4 else 0) + (4 if flags & 8 else 0)
    delay = padding = 0
    if head[p:p + 4] in (b"LAME", b"Lavc", b"Lavf"):
        b = head[p + 21:p + 24]
        delay, padding = (b[0] << 4) | (b[1] >> 4), ((b[1] & 15) << 8) | b[2]
    return max(0, frames * per_frame - delay - padding), rate


def probe_seconds(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                       capture_output=True, text=True)
    try:
        return float(r.stdout.strip())
    except ValueError:
        return None


def decode_errors(paths):
    """Decodes the files one after the other in one ffmpeg run; its error lines."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as lst:
        for p in paths:
            lst.write("file '%s'\n" % p.replace("'", "'\\''"))
    try:
        r = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "concat", "-safe", "0", "-i", lst.name,
                            "-f", "null", "-"], capture_output=True, text=True)
        return [l for l in r.stderr.splitlines() if l.strip()]
    finally:
        os.unlink(lst.name)


def reconnected_files(log_path):
    """Per station name, its files in the order they were started, each as (start stamp, started
    by a reconnection pass: it begins a new stretch of sound); read from the recorder's log."""
    started = {}
    waiting = set()
    trying = re.compile(r"Tentando Reconectar na Rádio: (.*) às ")
    command = re.compile(r'ENCODE CMD: .* --tt "([^"]*)" .*"([^"]+)"$')
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = trying.search(line)
            if m:
                waiting.add(m.group(1))
                continue
            m = command.search(line.rstrip("\n"))
            if m:
                stamp = re.sub(r"-[0-9]+$", "", os.path.basename(m.group(2)).split(".")[0])  # stamp-N: taken
                started.setdefault(m.group(1), []).append((stamp, m.group(1) in waiting))
                waiting.discard(m.group(1))
    return started


def check_folder(folder, speed, started, tolerance, decode):
    """Checks one station's folder. Files are read in order of their stamps; within a stretch of
    sound (from the start, or from a reconnection, to the next) the sound is continuous when the
    recorded duration keeps pace with the end stamps: lag = (end stamp - stretch start) - recorded
    duration x speed stays within one minute (the stamps' resolution) plus the tolerance. A gap
    shows as the lag jumping up, sound recorded twice as it dropping."""
    names = sorted(os.listdir(folder))
    finals = [n for n in names if FINAL.match(n)]
    res = {"others": [n for n in names if not FINAL.match(n)], "files": len(finals), "empty": 0,
           "untagged": 0, "stretches": 0, "gaps": [], "spread": 0.0, "audio_s": 0.0, "clock_s": 0.0,
           "decode_errors": []}
    def order(n):  # by stamps; of files with the same stamps, the older (unnumbered) first
        m = FINAL.match(n)
        return stamp_clock(m.group(1)), stamp_clock(m.group(2)), int(m.group(3)[1:]) if m.group(3) else 1

    files = [order(n)[:2] + (n,) for n in sorted(finals, key=order)]
    j = 0
    stretches = []  # lists of (start, end, name, seconds)
    for start, end, name in files:
        path = os.path.join(folder, name)
        if os.path.getsize(path) == 0:
            res["empty"] += 1
            seconds = 0.0
        else:
            sr = mp3_samples(path)
            if sr is None:
                res["untagged"] += 1
                seconds = probe_seconds(path) or 0.0
            else:
                seconds = sr[0] / sr[1]
        res["audio_s"] += seconds
        # The starts in the log and the files in order of their stamps go together; a start whose
        # file is gone (the clean-up deletes files of a couple of KiB) is passed over.
        restart = False
        while j < len(started) and started[j][0] != name.split("a")[0]:
            restart = restart or started[j][1]
            j += 1
        if j < len(started):
            restart = restart or started[j][1]
            j += 1
        if not stretches or restart:
            stretches.append([])
        stretches[-1].append((start, end, name, seconds))
    res["stretches"] = len(stretches)
    for k, stretch in enumerate(stretches):
        # The last file before a reconnection may lack sound at its end: the source was gone
        # before the drop was noticed. That is the outage, not a gap.
        dropped = k + 1 < len(stretches)
        recorded, lags = 0.0, []
        for i, (start, end, name, seconds) in enumerate(stretch):
            recorded += seconds
            lag = (end - stretch[0][0]) - recorded * speed
            if dropped and i == len(stretch) - 1:
                break
            if lags and lag - min(lags) > 60 + tolerance:
                res["gaps"].append((name, round((lag - min(lags) - 60) / speed, 2)))  # real seconds missing
                lags = [lag]
            elif lags and max(lags) - lag > 60 + tolerance:
                res["gaps"].append((name, round((lag - max(lags) + 60) / speed, 2)))  # negative: sound twice
                lags = [lag]
            else:
                lags.append(lag)
        if lags:
            res["spread"] = max(res["spread"], max(lags) - min(lags))
    if files:
        res["clock_s"] = files[-1][1] - files[0][0]
    if decode and files:
        res["decode_errors"] = decode_errors([os.path.join(folder, n) for _, _, n in files])
    return res


def check_recordings(work, stations, a, drops):
    """Checks every station's folder and prints a table; True when all is well."""
    ok = True
    restarts = reconnected_files(os.path.join(work, "recorder.log"))
    t0 = time.monotonic()
    totals = {"files": 0, "gaps": 0, "outages": 0, "untagged": 0}
    print(f"{'station':8} {'files':>6} {'stretches':>9} {'gaps':>5} {'lag spread':>10} "
          f"{'recorded':>9} {'by stamps':>9}   (lag spread in clock s; durations in clock min)")
    for name, _, local in stations:
        r = check_folder(local, a.speed, restarts.get(name, []), a.tolerance * a.speed, not a.no_decode)
        outages = r["stretches"] - 1
        bad = (r["others"] or r["empty"] or r["gaps"] or r["decode_errors"] or
               outages > (drops if name == "drop" else 0) or r["files"] == 0)
        ok = ok and not bad
        totals["files"] += r["files"]
        totals["gaps"] += len(r["gaps"])
        totals["outages"] += outages
        totals["untagged"] += r["untagged"]
        print(f"{name:8} {r['files']:6d} {r['stretches']:9d} {len(r['gaps']):5d} {r['spread']:10.0f} "
              f"{r['audio_s'] * a.speed / 60:9.1f} {r['clock_s'] / 60:9.1f}" + ("   FAILED" if bad else ""))
        if bad:
            print(f"    not final: {r['others'][:5]}, empty {r['empty']}, gaps (file, real s) {r['gaps'][:5]}, "
                  f"decode errors {r['decode_errors'][:3]}")
    print(f"{totals['files']} final files in all ({totals['untagged']} without a duration tag), "
          f"{totals['outages']} outages for {drops} drops, {totals['gaps']} gaps; checked in "
          f"{time.monotonic() - t0:.0f} s; load average now {os.getloadavg()[0]:.1f}")
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--stations", type=int, default=20)
    ap.add_argument("--speed", type=float, default=30.0)
    ap.add_argument("--minutes", type=float, default=10.0)
    ap.add_argument("--drop-every", type=float, default=10.0)
    ap.add_argument("--drop-for", type=float, default=3.0)
    ap.add_argument("--tolerance", type=float, default=1.0,
                    help="real seconds a cut may be off the minute stamps (timing of the cut)")
    ap.add_argument("--no-decode", action="store_true", help="skip decoding every file with ffmpeg")
    ap.add_argument("--kill", action="store_true",
                    help="end the recorder with SIGKILL and check nothing (heaptrack: the live heap by call site)")
    ap.add_argument("--check", metavar="WORKDIR", help="only check the recordings of a kept run (--speed as then)")
    ap.add_argument("--keep", action="store_true", help="keep the recordings folder")
    ap.add_argument("--wrap", default="", help="run the recorder under this command (e.g. heaptrack -o FILE)")
    a = ap.parse_args()
    # A SIGTERM to this script still stops the recorder and the fixture.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    if a.check:
        rec = os.path.join(a.check, "rec")
        stations = [(n, "", os.path.join(rec, n)) for n in sorted(os.listdir(rec))]
        return 0 if check_recordings(a.check, stations, a, drops=10**9) else 1

    work = tempfile.mkdtemp(prefix="audivane-soak-")
    os.chmod(work, 0o755)  # Icecast may run as another user and writes its logs below
    fx = os.path.join(work, "fixture")
    prog = os.path.join(work, "programa")
    os.makedirs(prog)
    shutil.copy2(os.path.join(a.build, "bin", "Audivane"), prog)
    # A copy, not a link: a build during the soak must not swap the encoders under it.
    shutil.copytree(os.path.join(a.build, "bin", "Encoders"), os.path.join(prog, "Encoders"), symlinks=True)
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
        recorder = subprocess.Popen(shlex.split(a.wrap) + [os.path.join(prog, "Audivane"), "--headless", "--ini", ini,
                                     "--assume-online", "--clock-speed", str(a.speed)],
                                    stdout=log, stderr=subprocess.STDOUT)
        pid = recorder.pid
        load_start = os.getloadavg()[0]
        start = time.monotonic()
        end = start + a.minutes * 60
        next_drop = start + a.drop_every
        drops = 0
        samples = []  # (clock minutes, (RSS, anonymous, file-backed) KiB)
        next_sample = start + 5
        while time.monotonic() < end:
            now = time.monotonic()
            if recorder.poll() is not None:
                sys.exit(f"the recorder ended by itself ({recorder.returncode}); see {work}/recorder.log")
            if now >= next_sample:
                if pid == recorder.pid and a.wrap:
                    pid = find_pid(os.path.join(prog, "Audivane"), recorder.pid)
                kib = rss_kib(pid)
                samples.append(((now - start) * a.speed / 60.0, kib))
                print(f"clock {samples[-1][0]:7.1f} min  RSS {kib[0]} KiB (anonymous {kib[1]}, files {kib[2]})",
                      flush=True)
                next_sample += 10
            if now >= next_drop:
                fixture(fx, "stop-source", "soakdrop")
                time.sleep(a.drop_for)
                fixture(fx, "start-source", "soakdrop", "mp3")
                drops += 1
                next_drop += a.drop_every
            time.sleep(0.5)
        if a.kill:
            os.kill(pid, signal.SIGKILL)  # what is live now shows as leaked under heaptrack
            recorder.wait(timeout=120)
            recorder = None
            return 0
        os.kill(pid, signal.SIGTERM)
        code = recorder.wait(timeout=120)
        recorder = None

        samples = [(m, k) for m, k in samples if k[0] is not None]
        first_hour = next((k for m, k in samples if m >= 60), None)
        last = samples[-1][1] if samples else None
        print(f"\nrecorder exit code {code}; {a.stations} stations, clock x{a.speed}, "
              f"{a.minutes} real minutes = {a.minutes * a.speed / 60:.1f} clock hours, {drops} drops; "
              f"load average at start {load_start:.1f}, at the end {os.getloadavg()[0]:.1f}")
        if first_hour and last:
            for i, what in enumerate(("RSS", "  anonymous", "  file-backed")):
                if first_hour[i] and last[i]:
                    print(f"{what} after the first clock hour {first_hour[i]} KiB, at the end {last[i]} KiB "
                          f"({100.0 * (last[i] - first_hour[i]) / first_hour[i]:+.2f} %), "
                          f"peak {max(k[i] for _, k in samples)} KiB")
        ok = check_recordings(work, stations, a, drops) and code == 0
        print("every file final, no gap but the outages" if ok else "FAILED")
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
