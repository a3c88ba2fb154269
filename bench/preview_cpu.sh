#!/usr/bin/env bash
# Processor time of the live preview (the program idle on its main window, previewing the
# whole 1920x1080 screen) beside ffmpeg grabbing the same screen at the same rate into nothing.
# Run on the test desktop:  scripts/test-env.sh bench/preview_cpu.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
program=build/orvanta-screen
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Share of one core used by process $1 over $seconds, after a settling second.
measure() {
  local pid=$1
  sleep 2
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  echo "scale=1; 100 * ($after - $before) / ($ticks * $seconds)" | bc
}

home=$(mktemp -d)
mkdir -m 0700 "$home/run"
HOME=$home XDG_RUNTIME_DIR=$home/run "$program" >/dev/null 2>&1 &
pid=$!
ours=$(measure "$pid")
kill -TERM "$pid"
wait "$pid" || true
rm -rf "$home"

ffmpeg -nostdin -loglevel error -f x11grab -framerate 10 -video_size 1920x1080 -i "$DISPLAY" \
  -c:v rawvideo -f null - &
pid=$!
peer=$(measure "$pid")
kill -INT "$pid"
wait "$pid" || true

echo "preview at 10 frames/s, 1920x1080: orvanta-screen ${ours}% of one core, ffmpeg x11grab ${peer}%"
echo "ratio (ours / ffmpeg): $(echo "scale=2; $ours / $peer" | bc)"
