#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and
# runs the whole suite there. Extra arguments go to ctest, e.g. scripts/sanitize.sh -L core
# or -R tst_peer. Any report fails its test: UB stops the process, a leak fails it at exit.
# Leaks only inside Qt's or the system's own code are suppressed in scripts/lsan.supp.
# Slow (every test runs several times slower); not part of test.sh or CI.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
source ./scripts/services.sh
start_test_services

BUILD_DIR=build-asan
sanitizers="-fsanitize=address,undefined"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG -fno-omit-frame-pointer $sanitizers -fno-sanitize-recover=undefined" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG -fno-omit-frame-pointer $sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
  -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitizers"
cmake --build "$BUILD_DIR" --parallel 3

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
cd "$BUILD_DIR"
ctest --output-on-failure --parallel 3 --timeout 900 "$@"
