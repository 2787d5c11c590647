#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs one of them, or each in turn.
#   scripts/fuzz.sh <target> <seconds>      e.g. scripts/fuzz.sh fuzz_peerwire 300
#   scripts/fuzz.sh all <seconds>           every target in turn
# Targets: fuzz_peerwire (core/fuzz), fuzz_qnxwire, fuzz_valueblob and fuzz_lvm6reply (lib/fuzz),
# fuzz_jserialframe and fuzz_jseriallegacy (plugins/actuators/serial/fuzz), fuzz_rk512telegram
# (plugins/qcs/siemens3964r/fuzz), fuzz_measurexframe (plugins/qcs/measurex/fuzz),
# fuzz_net2message (plugins/qcs/net2/fuzz).
# Findings (crash-*, leak-*, timeout-*) land in build-fuzz/findings/<target>/; the corpus
# grows in build-fuzz/corpus/<target>/. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz.sh <target|all> <seconds>}
seconds=${2:?usage: scripts/fuzz.sh <target|all> <seconds>}

./scripts/install-deps.sh
BUILD_DIR=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DJORV_FUZZ=ON -DJORV_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=address,undefined,fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
targets=("$target")
if [ "$target" = all ]; then
  targets=(fuzz_peerwire fuzz_qnxwire fuzz_valueblob fuzz_lvm6reply fuzz_jserialframe fuzz_jseriallegacy
           fuzz_rk512telegram fuzz_measurexframe fuzz_net2message)
fi
cmake --build "$BUILD_DIR" --target "${targets[@]}" --parallel 3

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
  corpus="$BUILD_DIR/corpus/$t"
  findings="$BUILD_DIR/findings/$t"
  mkdir -p "$corpus" "$findings"
  for seeds in */fuzz/seeds/"$t" plugins/*/*/fuzz/seeds/"$t"; do
    if [ -d "$seeds" ]; then
      cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
    fi
  done
  "$BUILD_DIR/bin/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" "$corpus"
done
