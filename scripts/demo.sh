#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host jorv3 as a daemon on the demo
# configuration in demo/, printing its log until Ctrl-C (which stops it cleanly: every
# plug-in is unloaded, newest first).
#
# The configuration and storage directory lives under the user's data directory
# ($XDG_DATA_HOME/jorv3-demo, else ~/.local/share/jorv3-demo), never in the source tree.
# The demo ini is copied there at every start; instance databases and other files the
# plug-ins keep there stay from run to run.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

BUILD_DIR=build
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
DEMO_DIR="$DATA_HOME/jorv3-demo"
mkdir -p "$DEMO_DIR"
chmod 700 "$DEMO_DIR"
# The host's ini file is named after its application name, jorv3.1.
cp demo/jorv3.1.ini "$DEMO_DIR/jorv3.1.ini"

echo "demo: configuration and storage in $DEMO_DIR; press Ctrl-C to stop"
exec "$BUILD_DIR/bin/jorv3" -dDemoPlugins -c "$DEMO_DIR"
