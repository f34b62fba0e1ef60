#!/usr/bin/env python3
"""Pictures of the recorder's and the player's windows for the README, taken from the real
programs under Xvfb with a tray host, on local stations (the loopback fixture's Icecast, one
station playing many partials so that the spectrum has something to show).

  python3 tools/window-screenshots.py [BUILD_DIR] [OUT_DIR]     (build/ and docs/ by default)

Needs the built Audivane, its Encoders folder and player_screenshot_demo, and the packages of
tools/install-deps.sh. It starts a loopback fixture of its own; every process it starts is
stopped by its own id.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "recorder", "tests"))
from window_end_to_end import Desktop, Failure, Recorder, wait_for  # noqa: E402


def write_ini(path, urls, folders):
    lines = [
        "[System]", "iSom=1", "iConfOpen=0", "iIdioma=0", "sVersao=", "sGuid=",
        "[Configuracao]", "sAutoGravar=N", "iDiasGravar=30", "iTempoGravar=1", "sVolume=0,7",
        "iTempoEspera1=9", "iTempoEspera2=425", "iTempoEspera3=10", "iSpectrum=0",
        "iCorR=190", "iCorG=70", "iCorB=100", "iLimite=20", "iCorPico=clRed",
        "[URL]", "noStreaming=2",
        "sDescricao0=Rádio Demonstração", "sUrl0=" + urls[0], "sLocal0=" + folders[0], "sBackup0=",
        "sBitrate0=128", "sSamplerate0=44100", "sFormato0=MP3",
        "sDescricao1=Estação Ogg", "sUrl1=" + urls[1], "sLocal1=" + folders[1], "sBackup1=",
        "sBitrate1=128", "sSamplerate1=44100", "sFormato1=OGG",
    ]
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


LOOPBACK = os.path.join(ROOT, "tests", "fixture", "loopback.py")
SCREEN = (1024, 840)  # room for the diagnostic height, 770 px


def fixture(workdir):
    subprocess.run([sys.executable, LOOPBACK, "--dir", os.path.join(workdir, "fixture"), "start"], check=True,
                   stdout=subprocess.DEVNULL)
    env = {}
    with open(os.path.join(workdir, "fixture", "fixture.env")) as f:
        for line in f:
            k, _, v = line.strip().partition("=")
            env[k[len("AUDIVANE_FIXTURE_"):]] = v
    return env


def music_like():
    """Partials on the FFT bins the 2-D bars show (every third bin of 1024 at 44.1 kHz), falling
    off towards the highs, each swelling at its own pace: bars that move like a broadcast's."""
    terms = []
    for i in range(1, 31):
        terms.append("%.4f*(0.6+0.4*sin(2*PI*%.2f*t))*sin(2*PI*%.3f*t)"
                     % (0.08 / (1 + i / 6), 0.3 + 0.11 * i, i * 3 * 44100 / 1024))
    return "aevalsrc='%s':s=44100" % "+".join(terms)


def noise_source(fx, workdir):
    url = "icecast://source:%s@127.0.0.1:%s/screenshots.mp3" % (fx["SOURCE_PASSWORD"], fx["ICECAST_PORT"])
    return subprocess.Popen(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i", music_like(),
         "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k",
         "-content_type", "audio/mpeg", "-f", "mp3", url],
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(workdir, "noise.log"), "w"), start_new_session=True)


class Shooter:
    def __init__(self, desktop, out):
        self.desktop = desktop
        self.out = out

    def shoot(self, name, geometry):
        x, y, w, h = geometry
        path = os.path.join(self.out, name)
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                       env=self.desktop.env, check=True)
        print("wrote", path)

    def key(self, keys):
        subprocess.run(["xdotool", "key", keys], env=self.desktop.env, check=True)

    def right_click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "3"], env=self.desktop.env,
                       check=True)


def window_geometry(rec):
    s = rec.state()
    return tuple(int(v) for v in s["janela"].split())


def settle():
    # The LED lines scroll and the spectrum moves: a short pause lets a frame or two be drawn
    # after the state has been reached (the state itself is waited for).
    time.sleep(1.0)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs"))
    os.makedirs(out, exist_ok=True)
    os.environ["AUDIVANE_BIN_DIR"] = os.path.join(build, "bin")
    workdir = tempfile.mkdtemp(prefix="audivane-shots-")
    os.makedirs(os.path.join(workdir, "xdg"), mode=0o700)
    fx = fixture(workdir)
    noise = noise_source(fx, workdir)
    folders = [os.path.join(workdir, n) for n in ("demo", "ogg")]
    ini = os.path.join(workdir, "Audivane.ini")
    noise_url = "http://127.0.0.1:%s/screenshots.mp3" % fx["ICECAST_PORT"]
    write_ini(ini, [noise_url, fx["OGG"]], folders)
    desktop = Desktop(workdir, SCREEN)
    shots = Shooter(desktop, out)
    rec = None
    try:
        rec = Recorder(desktop, workdir, ini, 1)
        rec.wait_state("the window", lambda s: s.get("visivel") == "1")
        rec.click("BAtivar")
        rec.wait_state("both stations connected",
                       lambda s: s.get("gravando") == "1" and len(rec.radios(s)) == 2
                       and all(r["connected"] for r in rec.radios(s)) and s.get("offline") == "0")
        settle()
        shots.shoot("recorder-recording.png", window_geometry(rec))

        rec.click("BConfigArq")
        rec.wait_state("the configuration area", lambda s: s.get("altura") == "555")
        settle()
        shots.shoot("recorder-configuration.png", window_geometry(rec))

        shots.key("ctrl+shift+d")
        rec.wait_state("the programmer panel", lambda s: s.get("botao.PVoltarDebug", "").endswith(" 1"))
        settle()
        shots.shoot("recorder-programmer.png", window_geometry(rec))

        rec.click("btnConfigSpect")
        rec.wait_state("the colour panel", lambda s: s.get("botao.btnVoltarSpect", "").endswith(" 1"))
        settle()
        shots.shoot("recorder-spectrum-colours.png", window_geometry(rec))
        rec.click("btnVoltarSpect")
        rec.click("PVoltarDebug")
        rec.click("BConfigArq")
        rec.wait_state("the compact window", lambda s: s.get("altura") == "275")

        rec.click("BSobre")
        rec.wait_state("the about panel", lambda s: s.get("botao.SpectrumPBox", "").endswith(" 0"))
        time.sleep(3)  # the text scrolls in
        shots.shoot("recorder-about.png", window_geometry(rec))
        rec.click("BSobre")

        # The 3-D view: the spectrum's menu, twice (mode 0 to 1 shows no change, 1 to 2 the view).
        for _ in range(2):
            s = rec.wait_state("the spectrum", lambda s: s.get("botao.SpectrumPBox", "").endswith(" 1"))
            x, y, _ = s["botao.SpectrumPBox"].split()
            shots.right_click(int(x), int(y))
            time.sleep(0.5)
            desktop.click(int(x) + 30, int(y) + 10)
            time.sleep(0.5)
        settle()
        shots.shoot("recorder-spectrum-3d.png", window_geometry(rec))

        # The offline panel: the station shown loses its stream.
        noise.send_signal(signal.SIGTERM)
        noise.wait(10)
        rec.wait_state("the offline panel", lambda s: s.get("offline") == "1", limit=60)
        settle()
        shots.shoot("recorder-offline.png", window_geometry(rec))

        # The tray menu.
        shots.right_click(SCREEN[0] - 13, SCREEN[1] - 13)
        time.sleep(1.0)
        shots.shoot("recorder-tray-menu.png", (SCREEN[0] - 200, SCREEN[1] - 160, 200, 160))

        shots.key("Escape")
        rec.click("BDesativar")
        rec.wait_state("stopped", lambda s: s.get("gravando") == "0")
        wait_for("a final recording", lambda: any("a" in n for n in os.listdir(folders[1])))
        desktop.request_close("Audivane 2016")
        wait_for("the recorder's end", lambda: rec.proc.poll() is not None)

        # Diagnostic mode: the program started by a tracer (strace stands for a debugger), recording
        # for a moment so that the log panel has lines.
        noise = noise_source(fx, workdir)
        # The log panel stays on screen only with the configuration area open (iConfOpen 1).
        with open(ini, encoding="utf-8", newline="") as f:
            text = re.sub(r"iConfOpen=\d", "iConfOpen=1", f.read())
        with open(ini, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        rec = Recorder(desktop, workdir, ini, 2, prefix=("strace", "-e", "trace=none", "-o", os.devnull))
        rec.wait_state("the diagnostic height", lambda s: s.get("altura") == "770")
        rec.click("BAtivar")
        rec.wait_state("recording", lambda s: s.get("gravando") == "1" and len(rec.radios(s)) == 2)
        wait_for("a few log lines", lambda: rec.log().count("> ") >= 6, proc=rec.proc)
        settle()
        shots.shoot("recorder-diagnostic.png", window_geometry(rec))
        rec.click("BDesativar")
        rec.wait_state("stopped", lambda s: s.get("gravando") == "0")
        desktop.request_close("Audivane 2016")
        wait_for("the recorder's end", lambda: rec.proc.poll() is not None)

        # The player on the Ogg station's folder has no MP3: record an MP3 file of the tone.
        mp3dir = os.path.join(workdir, "player")
        os.makedirs(mp3dir)
        now = time.localtime()
        start = time.strftime("%d%m%y%H%M", time.localtime(time.time() - 600))
        end = time.strftime("%d%m%y%H%M", now)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=600", "-ac", "2",
                        "-c:a", "libmp3lame", "-b:a", "64k", os.path.join(mp3dir, start + "a" + end + ".mp3")],
                       check=True)
        player = subprocess.Popen([os.path.join(build, "tools", "player_screenshot_demo"), mp3dir],
                                  env=dict(desktop.env, XDG_RUNTIME_DIR=os.path.join(workdir, "xdg")),
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(workdir, "player.log"), "w"))
        try:
            wait_for("the player's window", lambda: desktop.windows_named("Audivane (Player)") or None, limit=30)
            time.sleep(4)  # playing: the counter, meters and spectrum move
            w = desktop.windows_named("Audivane (Player)")[0].get_geometry()
            shots.shoot("player.png", (w.x, w.y, w.width, w.height))
        finally:
            player.terminate()
            player.wait(10)
    except Failure as e:
        print("FAILED:", e, file=sys.stderr)
        if rec is not None:
            print("".join(rec.log().splitlines(True)[-30:]), file=sys.stderr)
        return 1
    finally:
        if rec is not None:
            rec.stop()
        if noise.poll() is None:
            noise.terminate()
            noise.wait(10)
        desktop.close()
        subprocess.run([sys.executable, LOOPBACK, "--dir", os.path.join(workdir, "fixture"), "stop"],
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
