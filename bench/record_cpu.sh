#!/usr/bin/env bash
# Records the same changing screen with orvanta's capture session and with the ffmpeg command
# line (x11grab into wmv2/asf at the same size, frame rate, bit rate and key-frame spacing),
# one after the other, and prints processor seconds per recorded second for both, their ratio,
# the frames in each file against the expected number, the average bit rate against the
# profile's, and orvanta's peak resident memory.
# Run on the test desktop:  scripts/test-env.sh bench/record_cpu.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bitrate_kbps=1335
work=$(mktemp -d)
trap 'kill "$animator" 2>/dev/null || true; rm -rf "$work"' EXIT

build/bench/screen_animator &
animator=$!
sleep 1

probe() {  # frames and bit rate of a file
  local frames rate
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1")
  rate=$(ffprobe -v error -show_entries format=bit_rate -of csv=p=0 "$1")
  echo "$frames $rate"
}

printf '%-10s %4s | %8s %8s %6s | %7s %7s %8s | %9s %9s %9s | %6s\n' size fps ours ffmpeg ratio \
  frames_o frames_f expected kbit/s_o kbit/s_f profile rss_MB
for size in 1920x1080 1366x768; do
  for fps in 21 50; do
    w=${size%x*}
    h=${size#*x}
    out=$(build/bench/record_bench "$w" "$h" "$fps" "$seconds" "$work/ours" "$bitrate_kbps")
    ours_cpu=$(sed -n 's/^cpu_seconds=//p' <<<"$out")
    rss=$(sed -n 's/^rss_mb=//p' <<<"$out")
    ours_file=$(sed -n 's/^path=//p' <<<"$out")
    read -r ours_frames ours_rate < <(probe "$ours_file")

    peer_file=$work/peer-$size-$fps.wmv
    peer_cpu=$( { /usr/bin/time -f '%U %S' ffmpeg -nostdin -loglevel error -y -f x11grab -framerate "$fps" \
      -video_size "$size" -i "$DISPLAY+0,0" -t "$seconds" -c:v wmv2 -b:v $((bitrate_kbps * 1024)) \
      -g $((3 * fps)) -f asf "$peer_file"; } 2>&1 | tail -n1 | awk '{print $1 + $2}')
    read -r peer_frames peer_rate < <(probe "$peer_file")

    per_ours=$(echo "scale=3; $ours_cpu / $seconds" | bc)
    per_peer=$(echo "scale=3; $peer_cpu / $seconds" | bc)
    printf '%-10s %4s | %8s %8s %6s | %7s %7s %8s | %9s %9s %9s | %6s\n' "$size" "$fps" "$per_ours" "$per_peer" \
      "$(echo "scale=2; $per_ours / $per_peer" | bc)" "$ours_frames" "$peer_frames" "$((fps * seconds))" \
      "$((ours_rate / 1000))" "$((peer_rate / 1000))" "$((bitrate_kbps * 1024 / 1000))" "$rss"
    rm -rf "$work/ours" "$peer_file"
  done
done
echo "(processor seconds per recorded second; ratio = ours / ffmpeg)"
