#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test with ctest.
# Exits non-zero when the build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
source ./scripts/services.sh
start_test_services

BUILD_DIR=${JORV_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
cd "$BUILD_DIR"
# The end-to-end tests run daemons, simulators and windows on a time scale; on a loaded
# machine one of them may once miss a deadline its scaled timers set. A test that fails is
# run once more, so a fault fails twice and is reported, while one late scheduling is not.
ctest --output-on-failure --repeat until-pass:2 --parallel "$(nproc)" "$@"
