#!/usr/bin/env python3
"""The recorder's window end to end, as an operator uses it: the real Audivane program under Xvfb
with a notification area (trayer), on two loopback Icecast stations.

1. Record is clicked: both stations record, their files appear; the first station is heard at the
   slider's level, the other at 0.
2. The next station is clicked: it is heard at that level, the first at 0, and the spectrum reads
   its channel.
3. The window's close is refused while recording, with its message; the program goes on.
4. Stop is clicked: every file gets its final name, and the first station's backup copies exist.
5. The window closes and the program ends with 0, having saved the settings.
6. Started again and recording, SIGTERM (the end of the desktop session): the session's message
   shows, the recording stops as the stop button does (every file final), and the program ends
   with 0.
7. With "sAutoGravar" "S": recording starts by itself and the window hides to the tray.

The program reports what its window shows and what its sound layer plays through
AUDIVANE_WINDOW_STATE_FILE; clicks and close requests go through the X server as a user's would.
Every wait is for an event (a state, a file, the process's end), with a generous limit.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    from Xlib import X, display as xdisplay, protocol
except ImportError:  # an interpreter of its own (pyenv, a venv): Debian's python3-xlib
    sys.path.append("/usr/lib/python3/dist-packages")
    from Xlib import X, display as xdisplay, protocol

LIMIT = 120.0  # seconds, for any single event on a busy machine

REFUSAL = "É necessario parar a gravação para finalizar o sistema"
SESSION_END = "É necessário parar a gravação antes de desligar o Windows!"
PROVISIONAL = re.compile(r"^\d{10}\.(mp3|ogg)$")
FINAL = re.compile(r"^\d{10}a\d{10}\.(mp3|ogg)$")


class Failure(Exception):
    pass


def wait_for(what, check, limit=LIMIT, proc=None):
    end = time.monotonic() + limit
    while True:
        result = check()
        if result:
            return result
        if proc is not None and proc.poll() is not None:
            raise Failure("the recorder ended (%s) while waiting for: %s" % (proc.returncode, what))
        if time.monotonic() > end:
            raise Failure("not seen within %d s: %s" % (limit, what))
        time.sleep(0.05)


def fixture_urls():
    urls = {}
    with open(os.environ["AUDIVANE_FIXTURE_ENV_FILE"]) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            urls[key] = value
    return urls["AUDIVANE_FIXTURE_MP3"], urls["AUDIVANE_FIXTURE_OGG"]


class Desktop:
    """Xvfb and a tray host, each stopped by its own process id."""

    def __init__(self, workdir, size=(1024, 768)):
        self.size = size
        self.procs = []
        read_end, write_end = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % size, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(workdir, "xvfb.log"), "w")))
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.x = xdisplay.Display(self.name)
        self.procs.append(subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        tray = self.x.intern_atom("_NET_SYSTEM_TRAY_S%d" % self.x.get_default_screen())
        wait_for("the tray host", lambda: self.x.get_selection_owner(tray) != X.NONE)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def windows_named(self, title):
        found = []
        for w in self.x.screen().root.query_tree().children:
            try:
                name = w.get_full_text_property(self.x.intern_atom("_NET_WM_NAME"),
                                                self.x.intern_atom("UTF8_STRING")) or w.get_wm_name()
                if name == title and w.get_attributes().map_state == X.IsViewable:
                    found.append(w)
            except Exception:  # a window that went meanwhile
                pass
        return found

    def request_close(self, title):
        """What a title bar's close button does: WM_DELETE_WINDOW, which the program may refuse."""
        windows = self.windows_named(title)
        if not windows:
            raise Failure("no window named %r" % title)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        for w in windows:
            event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            w.send_event(event)
        self.x.flush()

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Recorder:
    def __init__(self, desktop, workdir, ini, run, prefix=()):
        self.state_file = os.path.join(workdir, "state-%d.txt" % run)
        self.log_path = os.path.join(workdir, "recorder-%d.log" % run)
        env = dict(desktop.env, AUDIVANE_WINDOW_STATE_FILE=self.state_file, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=os.path.join(workdir, "xdg"), JACK_NO_START_SERVER="1")
        self.desktop = desktop
        self.proc = subprocess.Popen(list(prefix) + [os.path.join(os.environ["AUDIVANE_BIN_DIR"], "Audivane"), "--ini", ini, "--assume-online"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=open(self.log_path, "w"))

    def state(self):
        try:
            with open(self.state_file, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return {}
        return dict(line.split("=", 1) for line in lines if "=" in line)

    def wait_state(self, what, check, limit=LIMIT):
        def probe():
            s = self.state()
            return s if s and check(s) else None
        return wait_for(what, probe, limit, self.proc)

    def radios(self, s):
        out = []
        for i in range(int(s.get("radios", "0"))):
            name, connected, channel, level = s["radio.%d" % i].split("|")
            out.append({"name": name, "connected": connected == "1", "channel": channel, "level": level})
        return out

    def click(self, button):
        s = self.wait_state(button + " clickable", lambda s: s.get("botao." + button, "").endswith(" 1"))
        x, y, _ = s["botao." + button].split()
        self.desktop.click(int(x), int(y))

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def write_ini(path, mp3, ogg, folders, auto="N"):
    lines = [
        "[System]", "iSom=1", "iConfOpen=0", "iIdioma=0", "sVersao=", "sGuid=",
        "[Configuracao]", "sAutoGravar=" + auto, "iDiasGravar=30", "iTempoGravar=1", "sVolume=0,5",
        "iTempoEspera1=9", "iTempoEspera2=425", "iTempoEspera3=10", "iSpectrum=0",
        "iCorR=190", "iCorG=70", "iCorB=100", "iLimite=20", "iCorPico=clRed",
        "[URL]", "noStreaming=2",
        "sDescricao0=Loopback MP3", "sUrl0=" + mp3, "sLocal0=" + folders[0], "sBackup0=" + folders[2],
        "sBitrate0=128", "sSamplerate0=44100", "sFormato0=MP3",
        "sDescricao1=Loopback OGG", "sUrl1=" + ogg, "sLocal1=" + folders[1], "sBackup1=",
        "sBitrate1=128", "sSamplerate1=44100", "sFormato1=OGG",
    ]
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def files(folder):
    return sorted(n for n in os.listdir(folder) if not n.startswith("."))


def recording_started(rec, folders):
    rec.click("BAtivar")
    rec.wait_state("recording, both stations connected",
                   lambda s: s.get("gravando") == "1" and len(rec.radios(s)) == 2
                   and all(r["connected"] for r in rec.radios(s)))
    for folder in folders[:2]:
        # Files appear, and sound reaches them.
        wait_for("a growing file in " + folder,
                 lambda: any(PROVISIONAL.match(n) and os.path.getsize(os.path.join(folder, n)) > 4096
                             for n in files(folder)), proc=rec.proc)


def heard(rec, index, level):
    """The station at index is heard at the slider's level, every other one at 0."""
    def check(s):
        radios = rec.radios(s)
        if s.get("estacao") != str(index) or s.get("nivel") != level or len(radios) != 2:
            return False
        return all(r["level"] == (level if i == index else "0.00") for i, r in enumerate(radios)) \
            and s.get("spectrum") == radios[index]["channel"] and s.get("offline") == "0"
    return rec.wait_state("station %d heard at %s, the other silent" % (index, level), check)


def files_final(rec, folders, what):
    def check():
        names = [files(f) for f in folders[:2]]
        if not all(names) or any(not FINAL.match(n) for ns in names for n in ns):
            return False
        # The first station's backup folder holds a copy of each of its files.
        return set(files(folders[2])) >= set(names[0])
    wait_for(what, check, proc=None)


def main():
    mp3, ogg = fixture_urls()
    workdir = tempfile.mkdtemp(prefix="audivane-window-")
    os.makedirs(os.path.join(workdir, "xdg"), mode=0o700)
    folders = [os.path.join(workdir, n) for n in ("mp3", "ogg", "backup-mp3")]
    ini = os.path.join(workdir, "Audivane.ini")
    write_ini(ini, mp3, ogg, folders)
    os.makedirs(folders[2])  # the recorder makes recording folders, never backup folders
    desktop = Desktop(workdir)
    rec = None
    ok = False
    try:
        # 1. The window on the two stations, then record.
        rec = Recorder(desktop, workdir, ini, 1)
        s = rec.wait_state("the window shown on the first station",
                           lambda s: s.get("visivel") == "1" and s.get("nome") == "LOOPBACK MP3")
        if s.get("bandeja") != "1":
            raise Failure("the window sees no notification area with trayer running")
        if s.get("altura") != "275":
            raise Failure("iConfOpen=0 should start the window compact, not %s px high" % s.get("altura"))
        recording_started(rec, folders)
        heard(rec, 0, "0.50")

        # 2. The next station.
        rec.click("BAvancarStreaming")
        rec.wait_state("the second station shown", lambda s: s.get("nome") == "LOOPBACK OGG")
        heard(rec, 1, "0.50")

        # 3. Close refused while recording.
        desktop.request_close("Audivane 2016")
        rec.wait_state("the refusal's message", lambda s: s.get("mensagem") == REFUSAL)
        desktop.request_close("Audivane")  # the message box: its only button
        rec.wait_state("the message gone, the window still recording",
                       lambda s: s.get("mensagem") == "" and s.get("visivel") == "1" and s.get("gravando") == "1")

        # 4. Stop: every file final, backup copies made.
        rec.click("BDesativar")
        rec.wait_state("recording stopped", lambda s: s.get("gravando") == "0")
        files_final(rec, folders, "every file under its final name, with the backup copies")

        # 5. Close: the program ends with 0.
        desktop.request_close("Audivane 2016")
        wait_for("the recorder's end", lambda: rec.proc.poll() is not None)
        if rec.proc.returncode != 0:
            raise Failure("the recorder ended with %s" % rec.proc.returncode)

        # 6. The end of the session while recording.
        rec = Recorder(desktop, workdir, ini, 2)
        rec.wait_state("the window shown again", lambda s: s.get("visivel") == "1")
        for folder in folders[:2]:
            for n in files(folder):
                os.remove(os.path.join(folder, n))
        recording_started(rec, folders)
        rec.proc.send_signal(signal.SIGTERM)
        wait_for("the recorder's end after SIGTERM", lambda: rec.proc.poll() is not None)
        if rec.proc.returncode != 0:
            raise Failure("the recorder ended with %s after SIGTERM" % rec.proc.returncode)
        if "Mensagem: " + SESSION_END not in rec.log():
            raise Failure("the session's message was not shown")
        files_final(rec, folders, "every file final after the session's end")

        # 7. The automatic start hides the window to the tray.
        write_ini(ini, mp3, ogg, folders, auto="S")
        rec = Recorder(desktop, workdir, ini, 3)
        rec.wait_state("recording by itself, hidden to the tray",
                       lambda s: s.get("gravando") == "1" and s.get("visivel") == "0" and s.get("bandeja") == "1")
        rec.proc.send_signal(signal.SIGTERM)
        wait_for("the recorder's end", lambda: rec.proc.poll() is not None)
        if rec.proc.returncode != 0:
            raise Failure("the recorder ended with %s after SIGTERM" % rec.proc.returncode)
        ok = True
    except Failure as e:
        print("FAILED:", e, file=sys.stderr)
        if rec is not None:
            print("--- state\n" + "\n".join("%s=%s" % kv for kv in rec.state().items()), file=sys.stderr)
            print("--- recorder log (last lines)\n" + "".join(rec.log().splitlines(True)[-40:]), file=sys.stderr)
        for folder in folders:
            print("--- %s: %s" % (folder, files(folder) if os.path.isdir(folder) else "missing"), file=sys.stderr)
    finally:
        if rec is not None:
            rec.stop()
        desktop.close()
        if ok:
            shutil.rmtree(workdir, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
