#!/usr/bin/env python3
"""The window's cost on the UI thread: the real Audivane recording N loopback MP3 stations
(default 100), measured three ways for the same stretch of real time once every station
records:
  headless  Audivane --headless (its main thread runs the signal timer and the log);
  shown     the window under Xvfb with a tray host, the station shown heard and its 2-D
            spectrum drawn every 33 ms;
  tray      the same window hidden to the tray (nothing is drawn).
For each: the main thread's CPU (the UI thread; its id is the process's), the whole process's
CPU, both in % of one core, and the overload reports ("## SOBRECARGA", sound dropped because an
encoder fell behind) in the log. Targets: shown at most 5 points above headless, tray at most
0.5, no sound dropped. Run on demand (not in ctest), from the repository:

  bench/window_cpu.py [--build build] [--stations 100] [--seconds 60] [--modes headless,shown,tray]

The machine's load (os.getloadavg) is printed with each mode: on a shared machine the encoders
may fall behind in every mode alike.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FIXTURE = os.path.join(ROOT, "tests", "fixture", "loopback.py")
sys.path.insert(0, os.path.join(ROOT, "recorder", "tests"))
from window_end_to_end import Desktop, Recorder, wait_for  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid, tid=None):
    path = f"/proc/{pid}/task/{tid}/stat" if tid else f"/proc/{pid}/stat"
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def write_ini(path, url, folders):
    lines = ["[System]", "iSom=1", "iConfOpen=0", "[Configuracao]", "sAutoGravar=N", "iDiasGravar=30",
             "iTempoGravar=10", "sVolume=0,5", "iSpectrum=0", "[URL]", f"noStreaming={len(folders)}"]
    for i, local in enumerate(folders):
        lines += [f"sDescricao{i}=Estacao {i:03d}", f"sUrl{i}={url}", f"sLocal{i}={local}", f"sBackup{i}=",
                  f"sBitrate{i}=64", f"sSamplerate{i}=44100", f"sFormato{i}=MP3"]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def measure(proc, seconds):
    start_wall = time.monotonic()
    main0, all0 = cpu_seconds(proc.pid, proc.pid), cpu_seconds(proc.pid)
    load0 = os.getloadavg()[0]
    time.sleep(seconds)  # the measurement is of a stretch of time: nothing to wait for
    main1, all1 = cpu_seconds(proc.pid, proc.pid), cpu_seconds(proc.pid)
    wall = time.monotonic() - start_wall
    return {"main": 100 * (main1 - main0) / wall, "process": 100 * (all1 - all0) / wall,
            "load": (load0 + os.getloadavg()[0]) / 2}


def encoders_started(log_path, n):
    try:
        with open(log_path, errors="replace") as f:
            return f.read().count("> ENCODE CMD:") >= n
    except OSError:
        return False


def overloads(log_path):
    with open(log_path, errors="replace") as f:
        return [l.strip() for l in f if "## SOBRECARGA" in l]


def run_headless(a, work, ini):
    log_path = os.path.join(work, "headless.log")
    proc = subprocess.Popen([os.path.join(a.build, "bin", "Audivane"), "--headless", "--ini", ini, "--assume-online"],
                            stdout=subprocess.DEVNULL, stderr=open(log_path, "w"))
    try:
        wait_for("every station recording", lambda: encoders_started(log_path, a.stations), limit=300, proc=proc)
        r = measure(proc, a.seconds)
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(300)
    r["overloads"] = overloads(log_path)
    return r


def run_window(a, work, ini, desktop, hide, run):
    rec = Recorder(desktop, work, ini, run)
    try:
        rec.wait_state("the window", lambda s: s.get("visivel") == "1", limit=120)
        rec.click("BAtivar")
        rec.wait_state("every station connected",
                       lambda s: s.get("gravando") == "1" and len(rec.radios(s)) == a.stations
                       and all(r["connected"] for r in rec.radios(s)) and s.get("offline") == "0", limit=300)
        wait_for("every encoder started", lambda: encoders_started(rec.log_path, a.stations), limit=300,
                 proc=rec.proc)
        if hide:
            rec.click("BOcultar")
            rec.wait_state("hidden to the tray", lambda s: s.get("visivel") == "0")
        # The state report would run on the UI thread too: removing its file ends it.
        os.remove(rec.state_file)
        time.sleep(0.5)
        r = measure(rec.proc, a.seconds)
        r["overloads"] = overloads(rec.log_path)
    finally:
        rec.stop()  # SIGTERM: the session's end stops recording and ends
    return r


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--stations", type=int, default=100)
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--modes", default="headless,shown,tray")
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    os.environ["AUDIVANE_BIN_DIR"] = os.path.join(a.build, "bin")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))

    work = tempfile.mkdtemp(prefix="audivane-window-cpu-")
    os.chmod(work, 0o755)  # Icecast may run as another user and writes its logs below
    os.makedirs(os.path.join(work, "xdg"), mode=0o700)
    fx = os.path.join(work, "fixture")
    subprocess.run([sys.executable, FIXTURE, "--dir", fx, "start"], check=True, stdout=subprocess.DEVNULL)
    desktop = None
    results = {}
    try:
        env = dict(l.split("=", 1) for l in open(os.path.join(fx, "fixture.env")).read().split())
        modes = a.modes.split(",")
        if "shown" in modes or "tray" in modes:
            desktop = Desktop(work)
        for run, mode in enumerate(modes, 1):
            folders = [os.path.join(work, mode, f"s{i:03d}") for i in range(a.stations)]
            ini = os.path.join(work, mode + ".ini")
            write_ini(ini, env["AUDIVANE_FIXTURE_MP3"], folders)
            if mode == "headless":
                results[mode] = run_headless(a, work, ini)
            else:
                results[mode] = run_window(a, work, ini, desktop, mode == "tray", run)
            r = results[mode]
            print(f"{mode:8s}  UI thread {r['main']:5.2f} %  process {r['process']:6.1f} %  "
                  f"load {r['load']:4.1f}  overload reports {len(r['overloads'])}"
                  + (f"  ({r['note']})" if r.get("note") else ""), flush=True)
            for line in r["overloads"]:
                print("          " + line)
    finally:
        if desktop is not None:
            desktop.close()
        subprocess.run([sys.executable, FIXTURE, "--dir", fx, "stop"], stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    base = results.get("headless")
    if base:
        for mode, limit in (("shown", 5.0), ("tray", 0.5)):
            if mode in results:
                extra = results[mode]["main"] - base["main"]
                print(f"{mode}: UI thread {extra:+.2f} points over headless (target at most {limit})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
