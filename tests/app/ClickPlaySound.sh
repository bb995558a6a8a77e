#!/usr/bin/env bash
# A new user's first minute, under a real X server (run through xvfb-run): the program
# starts with the demo disc, a mouse click on the tool bar's Play button, and the private
# PulseAudio daemon's null sink hears the disc. Exits non-zero when the sink stays silent.
# $1: the vantrel program, $2: the demo disc image.
set -euo pipefail
app=$1 image=$2
dir=$(mktemp -d)
chmod 700 "$dir"
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$dir"; }
pids=()
trap cleanup EXIT
export XDG_RUNTIME_DIR=$dir PULSE_SERVER=unix:$dir/native PULSE_COOKIE=$dir/cookie VANTREL_SETTINGS_DIR=$dir
unset QT_QPA_PLATFORM
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  -L "module-null-sink sink_name=test rate=44100 channels=2 format=s16le" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink test

"$app" --image "$image" >"$dir/app.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Vantrel CD Player" | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
parec -d test.monitor --format=s16le --rate=44100 --channels=2 --raw >"$dir/heard.raw" &
pids+=($!)
sleep 0.5
# The tool bar's third button (Stop, Pause, Play) in the bottom row of the window.
xdotool mousemove --window "$window" 60 $((HEIGHT - 14)) click 1
sleep 3
python3 - "$dir/heard.raw" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
loudest = max((abs(s) for s in samples), default=0)
print(f"the sink heard {len(samples) // 2} frames, the loudest sample {loudest}")
sys.exit(0 if loudest > 1000 else 1)
PY
