#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" ]]; then
  cat >&2 <<'MSG'
No X display: DISPLAY is not set, so the program has no screen to show or capture.
Start it on a virtual display (Xvfb with a window manager and a sound server) with:
  scripts/test-env.sh build/orvanta-screen
MSG
  exit 1
fi
exec build/orvanta-screen
