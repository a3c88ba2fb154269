#!/usr/bin/env bash
# Fuzzes the three settings loaders with libFuzzer for SECONDS each (default 60).
# Inputs that break a property are written to build-fuzz/findings/; copy them into
# tests/fuzz/corpus/<kind>/ so that the regression test keeps them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORVANTA_FUZZ=ON -DORVANTA_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build build-fuzz --target fuzz_ini fuzz_config_bin fuzz_session_bin
mkdir -p build-fuzz/findings
for kind in ini config_bin session_bin; do
  work=build-fuzz/corpus/$kind
  mkdir -p "$work"
  cp tests/fuzz/corpus/$kind/* "$work"/
  echo "fuzzing $kind for ${seconds}s"
  build-fuzz/tests/fuzz_$kind -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix=build-fuzz/findings/$kind- "$work"
done
