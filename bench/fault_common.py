"""Pieces shared by the fault runs of the headless recorder (bench/fault_*.py).

- Fixture: the loopback fixture (tests/fixture/loopback.py) with its own sources stopped and one
  time-coded source of ours in their place: every second n of the source begins with a 0.1 s
  beep at 400 + 120 * (n mod 16) Hz, silence after it. Where a beep lies in a recording tells,
  to the millisecond, which second of the source that part of the file holds.
- Recorder: a copy of the built recorder (so that a build meanwhile changes nothing) started
  headless on a settings file, its log in one file across restarts, ended by SIGKILL or SIGTERM.
- place_files(): where each file's sound lies on the source's time line; gaps and repeats between
  consecutive files and inside a file.
- check_finals() and check_backups(): every file final, every backup copy the same bytes.

The fixture's control and the reading of MP3 tags come from engine_soak.py.
"""
import datetime
import filecmp
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The build whose recorder is run: --build, else $AUDIVANE_BUILD_DIR (as tools/build.sh), else build/.
BUILD = os.environ.get("AUDIVANE_BUILD_DIR") or os.path.join(ROOT, "build")
sys.path.insert(0, HERE)
from engine_soak import fixture, mp3_samples  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop  # noqa: E402  (C speed for the envelope and zero crossings)

FINAL = re.compile(r"^([0-9]{10})a([0-9]{10})(-[0-9]+)?\.(mp3|ogg|opus|m4a)$")
PROVISIONAL = re.compile(r"^([0-9]{10})(-[0-9]+)?\.(mp3|ogg|opus|m4a)$")
LOG_TIME = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) ")

# The time code: a beep at every whole second of the source, its pitch the second mod CODES.
CODES = 16
BEEP_S = 0.1
PCM_RATE = 8000
BLOCK = 40  # 5 ms envelope blocks at PCM_RATE
LOUD = 3000  # RMS of a beep block (the beep's peak is half of full scale)
QUIET = 500


def beep_expression():
    return ("0.5*lt(mod(t\\,1)\\,%g)*sin(2*PI*(400+120*mod(floor(t)\\,%d))*t)" % (BEEP_S, CODES))


class Fixture:
    """The loopback fixture with one time-coded MP3 source "tc" of ours; t0 is the real time of
    the source's second 0 (its start, to a few hundredths of a second)."""

    def __init__(self, work):
        self.dir = os.path.join(work, "fixture")
        self.source = None
        self.t0 = None
        self.env = None

    def start(self):
        r = fixture(self.dir, "start")
        if r.returncode != 0:
            raise RuntimeError("fixture: " + r.stdout + r.stderr)
        self.env = dict(l.split("=", 1) for l in open(os.path.join(self.dir, "fixture.env")).read().split("\n") if l)
        # Its own tone sources are not needed: fewer encoders on a busy machine.
        for name in ("mp3", "ogg", "opus", "aac", "br"):
            fixture(self.dir, "stop-source", name)
        port = self.env["AUDIVANE_FIXTURE_ICECAST_PORT"]
        password = self.env["AUDIVANE_FIXTURE_SOURCE_PASSWORD"]
        log = open(os.path.join(self.dir, "log", "timecode.log"), "ab")
        self.t0 = time.time()
        self.source = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
             "aevalsrc=exprs='%s':channel_layout=stereo:sample_rate=44100" % beep_expression(),
             "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3",
             "icecast://source:%s@127.0.0.1:%s/tc" % (password, port)],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        self.url = self.env["AUDIVANE_FIXTURE_ICECAST"] + "/tc"
        end = time.time() + 20
        while time.time() < end:
            if subprocess.run([sys.executable, "-c", "import sys,urllib.request as u;"
                               "sys.exit(0 if len(u.urlopen(sys.argv[1],timeout=2).read(8192))==8192 else 1)",
                               self.url], capture_output=True).returncode == 0:
                return self
            time.sleep(0.3)
        raise RuntimeError("the time-coded source did not come up")

    def stop(self):
        if self.source is not None:
            self.source.terminate()
            try:
                self.source.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.source.kill()
                self.source.wait()
            self.source = None
        fixture(self.dir, "stop")


def copy_program(build, work):
    """A copy of the recorder and its encoders; returns the program's path."""
    prog = os.path.join(work, "programa")
    os.makedirs(prog, exist_ok=True)
    shutil.copy2(os.path.join(build, "bin", "Audivane"), prog)
    shutil.copytree(os.path.join(build, "bin", "Encoders"), os.path.join(prog, "Encoders"), symlinks=True)
    return os.path.join(prog, "Audivane")


def write_ini(path, stations, minutes, wait2=50, days=30):
    """stations: dicts with name, url, local, backup ("" for none), format, bitrate."""
    lines = ["[Configuracao]", "sAutoGravar=N", f"iDiasGravar={days}", f"iTempoGravar={minutes}",
             f"iTempoEspera2={wait2}", "[URL]", f"noStreaming={len(stations)}"]
    for i, s in enumerate(stations):
        lines += [f"sDescricao{i}={s['name']}", f"sUrl{i}={s['url']}", f"sLocal{i}={s['local']}",
                  f"sBackup{i}={s.get('backup', '')}", f"sBitrate{i}={s.get('bitrate', 64)}",
                  f"sSamplerate{i}=44100", f"sFormato{i}={s.get('format', 'MP3')}"]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


class Recorder:
    """The headless recorder, started again as often as needed; one log for all its runs, with a
    line of ours at each start and end."""

    def __init__(self, program, ini, speed, log_path):
        self.program, self.ini, self.speed = program, ini, speed
        self.log_path = log_path
        self.proc = None
        self.runs = []  # (start, end, how) in real time

    def note(self, text):
        with open(self.log_path, "a") as f:
            f.write(datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S.%f")[:-3] + " ### " + text + "\n")

    def start(self):
        log = open(self.log_path, "a")
        self.note("start %d" % (len(self.runs) + 1))
        t = time.time()
        self.proc = subprocess.Popen([self.program, "--headless", "--ini", self.ini, "--assume-online",
                                      "--clock-speed", str(self.speed)],
                                     stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()
        self.runs.append([t, None, None])
        return t

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        """SIGKILL; the encoders it started are left to finish their files, as after a crash."""
        t = time.time()
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.runs[-1][1:] = [t, "kill"]
        self.note("killed")
        self.proc = None
        return t

    def stop(self, timeout=120):
        """SIGTERM and the wait for its end; the exit code."""
        t = time.time()
        self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
        self.runs[-1][1:] = [t, "stop"]
        self.note("stopped, exit code %d" % code)
        self.proc = None
        return code

    def ensure_dead(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc = None


def log_lines(path, since=0.0, until=float("inf")):
    """(real time, text) of the log lines written between two moments."""
    out = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = LOG_TIME.match(line)
            if not m:
                continue
            t = datetime.datetime.strptime(m.group(1), "%Y-%m-%d %H:%M:%S.%f").timestamp()
            if since <= t < until:
                out.append((t, line[m.end():].rstrip("\n")))
    return out


def birth_time(paths):
    """Real creation time of each file (statx birth time), by path."""
    out = {}
    for i in range(0, len(paths), 200):
        r = subprocess.run(["stat", "--printf", "%.9W\t%n\n", *paths[i:i + 200]], capture_output=True, text=True)
        for line in r.stdout.splitlines():
            t, _, p = line.partition("\t")
            out[p] = float(t)
    return out


def pcm(path):
    """The file decoded to mono signed 16-bit at PCM_RATE (an MP3's encoder delay and padding
    taken off by its LAME tag), and ffmpeg's error lines."""
    r = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-ac", "1", "-ar", str(PCM_RATE),
                        "-f", "s16le", "-"], capture_output=True)
    return r.stdout, [l for l in r.stderr.decode(errors="replace").splitlines() if l.strip()]


def beeps(data):
    """(position in s, code) of every whole beep of the time code in PCM_RATE samples: its onset
    follows quiet and lies a beep's length or more into the file (a beep cut by the start is left
    out, also where a stream decoder that joined in its middle gave silence first) and it lasts
    long enough to measure its pitch (one cut by the end is left out)."""
    blocks = len(data) // (2 * BLOCK)
    rms = [audioop.rms(data[i * BLOCK * 2:(i + 1) * BLOCK * 2], 2) for i in range(blocks)]
    out = []
    i = max(1, int(BEEP_S * PCM_RATE / BLOCK))
    skip = int(0.15 * PCM_RATE / BLOCK)
    body = int(0.06 * PCM_RATE)
    while i < blocks:
        if rms[i] > LOUD and rms[i - 1] < LOUD:
            if rms[i - 1] > QUIET * 2 and (i < 2 or rms[i - 2] > QUIET):
                i += skip  # not after quiet: not a clean onset
                continue
            s = (i - 1) * BLOCK
            while s < (i + 1) * BLOCK and abs(audioop.getsample(data, 2, s)) < QUIET:
                s += 1
            start = s + int(0.01 * PCM_RATE)
            chunk = data[start * 2:(start + body) * 2]
            if len(chunk) == body * 2:
                freq = audioop.cross(chunk, 2) / 2 / (body / PCM_RATE)
                code = round((freq - 400) / 120)
                if 0 <= code < CODES and abs(freq - (400 + 120 * code)) < 45:
                    out.append((s / PCM_RATE, code))
            i += skip
        else:
            i += 1
    return out


def nearest(code, around):
    """The second n of the source with n mod CODES == code closest to `around`."""
    base = int(around) - (int(around) % CODES) + code
    return min((base - CODES, base, base + CODES), key=lambda n: abs(n - around))


def place(path, guess):
    """Where the file's sound lies on the source's time line: dict with start and end (source
    seconds), seconds (decoded length), beeps, jumps (inside the file: (source time, seconds
    skipped; negative: repeated)), errors (ffmpeg's). `guess` is the source time the file
    probably starts at (to within CODES / 2 seconds), or a function of the file's decoded length
    that gives it. start is None when no beep was found."""
    data, errors = pcm(path)
    seconds = len(data) / 2 / PCM_RATE
    if callable(guess):
        guess = guess(seconds)
    found = beeps(data)
    # An MP3 without its LAME tag (its encoder killed) cannot have its encoder delay taken off:
    # its start shows some 50 ms early.
    r = {"path": path, "seconds": seconds, "beeps": len(found), "jumps": [], "errors": errors,
         "start": None, "end": None, "untagged": path.endswith(".mp3") and mp3_samples(path) is None}
    if not found:
        return r
    offsets = []
    n = None
    for pos, code in found:
        n = nearest(code, guess + pos if n is None else n + (pos - prev))
        prev = pos
        offsets.append(n - pos)
    # The start is that of the first stretch; a later stretch that does not line up is a jump.
    r["start"] = offsets[0]
    for a, b in zip(offsets, offsets[1:]):
        if abs(b - a) > 0.02:
            r["jumps"].append((round(b, 2), round(b - a, 3)))
    r["end"] = offsets[-1] + seconds
    return r


def place_files(files, born, t0, runs=None):
    """Every file of one station (in order of creation) on the source's time line: list of (run
    index, placement with "born" added). A file is looked for by its end: where the moment it was
    last written says, less the lag behind live of the one before it (the first: the server's
    burst of about 4 s), less its length (a file may begin with sound held from before its
    creation); or, when that agrees to within 3 s, where the previous file of the same run ended.
    A file without a whole beep (a short one) is taken as following the previous file of its run
    ("assumed")."""
    out = []
    lag = 4.0
    prev = None  # (run, end)
    for p in files:
        k = max((i for i, (s, _) in enumerate(runs or []) if s <= born[p]), default=0)
        closed = os.path.getmtime(p)

        def guess(seconds, closed=closed, lag=lag, prev=prev, k=k):
            g = closed - t0 - lag - seconds
            if prev and prev[0] == k and prev[1] is not None and abs(prev[1] - g) < 3:
                return prev[1]
            return g

        r = place(p, guess)
        r["born"] = born[p]
        if r["start"] is not None:
            lag = closed - t0 - r["end"]
        elif prev and prev[0] == k and prev[1] is not None:
            r["start"], r["end"], r["assumed"] = prev[1], prev[1] + r["seconds"], True
        out.append((k, r))
        prev = (k, r["end"])
    return out


def check_finals(folder):
    """Names in a recording folder: (final, provisional, other)."""
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    final = [n for n in names if FINAL.match(n)]
    prov = [n for n in names if PROVISIONAL.match(n)]
    other = [n for n in names if n not in final and n not in prov]
    return final, prov, other


def check_backups(local, backup):
    """Every final file of `local` against `backup`: (copied, missing, different, leftovers),
    leftovers being the backup folder's hidden files (an interrupted copy's)."""
    final, _, _ = check_finals(local)
    have = set(os.listdir(backup)) if os.path.isdir(backup) else set()
    copied, missing, different = 0, [], []
    for n in final:
        stem, ext = os.path.splitext(n)
        candidates = [n] + [f"{stem}-{k}{ext}" for k in range(2, 10)]
        match = [c for c in candidates if c in have]
        if not match:
            missing.append(n)
        elif any(filecmp.cmp(os.path.join(local, n), os.path.join(backup, c), shallow=False) for c in match):
            copied += 1
        else:
            different.append(n)
    leftovers = sorted(n for n in have if n.startswith("."))
    return copied, missing, different, leftovers


def empty_copies(backup):
    """Recordings of no bytes in a backup folder (nothing ever deletes them there)."""
    if not os.path.isdir(backup):
        return []
    return sorted(n for n in os.listdir(backup) if FINAL.match(n) and os.path.getsize(os.path.join(backup, n)) == 0)


class Workdir:
    """A fresh folder under the temporary directory that Icecast (run as another user) can pass
    through; removed at the end unless kept."""

    def __init__(self, prefix, keep):
        self.path = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.path, 0o755)
        self.keep = keep

    def close(self):
        if self.keep:
            print("kept", self.path)
        else:
            shutil.rmtree(self.path, ignore_errors=True)


__all__ = ["Fixture", "Recorder", "Workdir", "copy_program", "write_ini", "log_lines", "birth_time", "place",
           "place_files", "check_finals", "check_backups", "empty_copies", "FINAL", "PROVISIONAL", "ROOT",
           "BUILD"]
