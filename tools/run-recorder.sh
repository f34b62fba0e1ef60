#!/usr/bin/env bash
# Installs what is missing, builds, and shows the recorder's main job on this machine alone:
# a local Icecast server plays generated tones on 127.0.0.1, a settings file names two
# demonstration stations, and the recorder records them in build/demo/gravacoes/ in files
# of one minute, cut and copied to a backup folder (the MP3 one in copy mode, "sCopiaDireta"). Ctrl-C stops it (the files get their
# final names), then the servers stop.
#
# Where a display is present ($DISPLAY or $WAYLAND_DISPLAY) the recorder opens its window on
# the demonstration stations and records when its record button is pressed; otherwise (or with
# AUDIVANE_HEADLESS=1) it runs without a window and records at once.
#
#   bash tools/run-recorder.sh                      run until Ctrl-C (or the window's close)
#   AUDIVANE_DEMO_SECONDS=150 bash tools/run-recorder.sh   stop by itself after 150 s
#   bash tools/run-recorder.sh --ini FILE            record with your own settings instead
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
build="${AUDIVANE_BUILD_DIR:-$root/build}"
recorder="$build/bin/Audivane"

mode=(--headless)
if [ -z "${AUDIVANE_HEADLESS:-}" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    mode=()
fi

if [ "${1:-}" = "--ini" ]; then
    exec "$recorder" "${mode[@]}" "$@"
fi

demo="$build/demo"
fixture="$demo/fixture"
gravacoes="$demo/gravacoes"
mkdir -p "$demo" "$gravacoes/Demo MP3" "$gravacoes/Demo OGG" "$gravacoes/Backup Demo MP3"
# The servers stop, and Icecast's private folder under the temporary directory goes, however
# this script ends (also when it is interrupted while they start).
stop_fixture() { python3 "$root/tests/fixture/loopback.py" --dir "$fixture" stop >/dev/null 2>&1 || true; }
trap stop_fixture EXIT
python3 "$root/tests/fixture/loopback.py" --dir "$fixture" start >/dev/null
url() { sed -n "s/^AUDIVANE_FIXTURE_$1=//p" "$fixture/fixture.env"; }

ini="$demo/Audivane.ini"
# Without a window the demonstration records at once, silent; with one, its record button
# starts it and the station shown is heard.
auto_record=S
sound=0
if [ ${#mode[@]} -eq 0 ]; then
    auto_record=N
    sound=1
fi
{
    printf '[System]\r\niSom=%s\r\niConfOpen=0\r\niIdioma=0\r\nsVersao=\r\nsGuid=\r\n' "$sound"
    printf '[Configuracao]\r\nsAutoGravar=%s\r\niDiasGravar=30\r\niTempoGravar=1\r\nsVolume=0,5\r\n' "$auto_record"
    printf 'iTempoEspera1=9\r\niTempoEspera2=425\r\niTempoEspera3=10\r\niSpectrum=0\r\n'
    printf 'iCorR=190\r\niCorG=70\r\niCorB=100\r\niLimite=20\r\niCorPico=clRed\r\n'
    # Copy mode: the MP3 station's stream already is 128 kbit/s at 44 100 Hz, so its files are
    # the stream's own frames ("COPY:" in the log); the Ogg one asks for 96 kbit/s of a 128 kbit/s
    # stream, so it is encoded ("NO COPY:", "ENCODE CMD:").
    printf 'sCopiaDireta=S\r\n'
    printf '[URL]\r\nnoStreaming=2\r\n'
    printf 'sDescricao0=Demo MP3\r\nsUrl0=%s\r\nsLocal0=%s\r\nsBackup0=%s\r\n' \
        "$(url MP3)" "$gravacoes/Demo MP3" "$gravacoes/Backup Demo MP3"
    printf 'sBitrate0=128\r\nsSamplerate0=44100\r\nsFormato0=MP3\r\n'
    printf 'sDescricao1=Demo OGG\r\nsUrl1=%s\r\nsLocal1=%s\r\nsBackup1=\r\n' "$(url OGG)" "$gravacoes/Demo OGG"
    printf 'sBitrate1=96\r\nsSamplerate1=44100\r\nsFormato1=OGG\r\n'
} > "$ini"

if [ ${#mode[@]} -eq 0 ]; then
    echo "The recorder's window shows two local demonstration stations; its red button records them into:"
    echo "  $gravacoes"
else
    echo "Recording two local demonstration stations into: $gravacoes"
fi
echo "Files are cut every minute (ls -l \"$gravacoes\"/*). Ctrl-C stops."
# --assume-online: the demonstration's streams are local; the host's internet state must not
# stop them.
"$recorder" "${mode[@]}" --ini "$ini" --assume-online &
pid=$!
forward() { kill -TERM "$pid" 2>/dev/null || true; }
trap forward INT TERM
if [ -n "${AUDIVANE_DEMO_SECONDS:-}" ]; then
    ( sleep "$AUDIVANE_DEMO_SECONDS"; kill -TERM "$pid" 2>/dev/null || true ) &
fi
status=0
wait "$pid" || status=$?
# A signal interrupts the first wait: wait again for the recorder to finish its files.
while kill -0 "$pid" 2>/dev/null; do wait "$pid" || status=$?; done
trap stop_fixture EXIT
echo "Recordings:"
ls -lR "$gravacoes"
exit "$status"
