#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on a private test desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
scripts/test-env.sh ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" "$@"
