#!/usr/bin/env bash
# Runs the benchmarks and prints their figures. Each GUI benchmark gets its own Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d /tmp/trevalo-bench-XXXXXX)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "== audio probe, per format (30 s clips)"
build/bench/probe_bench --benchmark_min_time=0.2 2>/dev/null

echo "== remote control: a MIDI or OSC message's way through the host"
build/bench/remote_bench --benchmark_min_time=0.2 2>/dev/null

echo "== preferences: a key press's wait on the main loop while they are saved to a slow disk"
build/bench/preferences_bench

echo "== five-minute clips: loadFile, bytes to the page and the clip reader alone; main loop stalls"
for format in wav mp3; do
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=300 -ar 44100 -ac 2 "$work/five minutes.$format"
done
Xvfb -displayfd 1 -screen 0 1400x1000x24 -nolisten tcp >"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$work/display")" timeout 600 dbus-run-session -- build/bench/transfer_bench \
  "$work/five minutes.wav" "$work/five minutes.mp3" 2>/dev/null

if compgen -G "bench/page/*.bench.js" >/dev/null; then
  for bench in bench/page/*.bench.js; do
    echo "== $bench"
    node "$bench"
  done
fi

# The real application under WebKitWebDriver; each starts its own display.
if compgen -G "bench/e2e/*.bench.js" >/dev/null; then
  for bench in bench/e2e/*.bench.js; do
    echo "== $bench"
    node "$bench"
  done
fi
