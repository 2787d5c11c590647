#!/usr/bin/env bash
# ./scripts/demo.sh [--plant] [--headless]
#
# The system's main job on an embedded default: a CD control instance CD1 in simulation
# turns simulated scanner profiles into setpoints, the Tasowheel driver TW1 sends them over
# Modbus RTU on TCP to a simulated line of Tasowheel actuators (tasowheelsim on loopback) and
# reads the positions back, and CD1 takes the feedback, status bits and heartbeat.
#
# With --plant, a plant in simulation instead: every loop of demo/plant/ (one file per loop:
# a CD control instance, the actuator driver it drives and the simulators the driver talks
# to) in one daemon, each simulator on a free loopback port; the window docks every loop's
# CD operation form and driver form.
#
# Installs what is missing and builds; starts the simulators and the host jorv3 as a daemon
# on the plug-in list "DemoPlugins" of demo/jorv3.1.ini (with --plant "PlantPlugins", put
# together by jorv3demo plant), whose instance databases are built at the first start from
# demo/demo.seed (the loops' seeds). Where a display is available a jorv3 window joins the
# daemon over the peer link on loopback; with --headless, or without a display, the figures
# of each loop are printed every few seconds instead. Ctrl-C stops everything in order:
# window and watcher, the daemon (which unloads its plug-ins and closes their databases),
# the simulators.
#
# Files: $XDG_DATA_HOME/jorv3-demo (else ~/.local/share/jorv3-demo; with --plant
# jorv3-plant) holds the daemon's configuration, the instance databases (kept from run to
# run) and the logs; the logs of the last five earlier runs stay beside them as <log>.1
# (the latest) to <log>.5. The peer port is 4801 unless JORV_DEMO_PEER_PORT says otherwise,
# served on 127.0.0.1 only; the simulators take free ports.
set -euo pipefail
cd "$(dirname "$0")/.."

headless=0
plant=0
for argument in "$@"; do
  case "$argument" in
    --headless) headless=1 ;;
    --plant) plant=1 ;;
    *) echo "usage: $0 [--plant] [--headless]" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh
source ./scripts/logrotate.sh

BUILD_DIR=build
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# jorv3demo depends on everything the single-loop demo runs; the plant's loops name theirs.
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target jorv3demo
BIN="$PWD/$BUILD_DIR/bin"
PLUGINS="$PWD/$BUILD_DIR/plugins"
if [ "$plant" = 1 ]; then
  mapfile -t plant_targets < <("$BIN/jorv3demo" targets demo/plant)
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${plant_targets[@]}"
fi

DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}
if [ "$plant" = 1 ]; then
  DEMO_DIR="$DATA_HOME/jorv3-plant"
  PLUGIN_LIST=PlantPlugins
  WINDOW_LIST=PlantWindow
else
  DEMO_DIR="$DATA_HOME/jorv3-demo"
  PLUGIN_LIST=DemoPlugins
  WINDOW_LIST=DemoWindow
fi
mkdir -p "$DEMO_DIR/window" "$DEMO_DIR/watch" "$DEMO_DIR/disturb" "$DEMO_DIR/simulators"
chmod 700 "$DEMO_DIR"
PEER_PORT=${JORV_DEMO_PEER_PORT:-4801}
ZONES=10
for log in tasowheelsim.log daemon.log window.log watch.log disturb.log seed.log; do
  rotate_log "$DEMO_DIR/$log"
done

sim_pids=() daemon_pid="" window_pid="" watch_pid="" disturb_pid=""

# Sends SIGTERM to one child and waits for it.
stop_one() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

stopped=0
stop_all() {
  [ "$stopped" = 1 ] && return
  stopped=1
  # A second Ctrl-C while the children stop would end this script and leave the daemon
  # (and its open databases) running: the stop runs to its end.
  trap '' INT TERM
  echo "demo: stopping"
  stop_one "$window_pid"
  stop_one "$watch_pid"
  stop_one "$disturb_pid"
  stop_one "$daemon_pid"
  local pid
  for pid in "${sim_pids[@]}"; do
    stop_one "$pid"
  done
  echo "demo: stopped; databases and logs are in $DEMO_DIR"
}
trap 'stop_all; exit 130' INT TERM
trap stop_all EXIT

# start_simulator <log> <program> [arguments...]: starts a simulator in a session of its own
# and sets sim_port to the port it announces ("LISTENING <port>" first).
start_simulator() {
  local log=$1 program=$2
  shift 2
  setsid "$BIN/$program" "$@" >"$log" 2>&1 &
  local pid=$!
  sim_pids+=("$pid")
  sim_port=""
  for _ in $(seq 100); do
    sim_port=$(sed -n 's/^LISTENING \([0-9][0-9]*\).*$/\1/p' "$log" | head -n 1)
    [ -n "$sim_port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$sim_port" ]; then
    echo "demo: the simulator $program did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
}

# Every child runs in a session of its own, so that Ctrl-C reaches this script only and the
# children stop in the order above.
if [ "$plant" = 1 ]; then
  # jorv3demo makes the loops' key files readable by their owner alone as it reads the loops.
  ports=()
  while IFS=$'\t' read -r -a simulator; do
    key=${simulator[0]}
    rotate_log "$DEMO_DIR/simulators/$key.log"
    start_simulator "$DEMO_DIR/simulators/$key.log" "${simulator[@]:1}"
    ports+=("$key=$sim_port")
    echo "demo: simulator $key (${simulator[1]}) on 127.0.0.1:$sim_port"
  done < <("$BIN/jorv3demo" simulators demo/plant)
  "$BIN/jorv3demo" plant "$DEMO_DIR" demo/plant "$PEER_PORT" all "${ports[@]}"
  SEED="$DEMO_DIR/plant.seed"
  CONTROLS=$("$BIN/jorv3demo" loops demo/plant | cut -f2 | paste -sd, -)
  # The stand-ins inside the daemon's own process take their devices from the environment
  # (demo/plant/standins.env); a variable set already is kept.
  while IFS= read -r line; do
    case "$line" in ''|'#'*) continue ;; esac
    name=${line%%=*}
    [ -n "${!name:-}" ] || export "$name=${line#*=}"
  done < demo/plant/standins.env
else
  start_simulator "$DEMO_DIR/tasowheelsim.log" tasowheelsim --port 0 --zones "$ZONES" --speed 2 --ramp 44-56
  echo "demo: Tasowheel simulator with $ZONES actuators on 127.0.0.1:$sim_port"
  # The host's ini file is named after its application name, jorv3.1.
  sed -e "s/@TASOWHEEL_PORT@/$sim_port/g" -e "s/@PEER_PORT@/$PEER_PORT/g" demo/jorv3.1.ini >"$DEMO_DIR/jorv3.1.ini"
  SEED=demo/demo.seed
  CONTROLS=CD1
fi
cp "$DEMO_DIR/jorv3.1.ini" "$DEMO_DIR/window/jorv3.1.ini"

# The seeding starts every new instance once; what they log goes to seed.log, the terminal
# gets the outcome and real faults only.
seed_status=0
"$BIN/jorv3demo" seed "$DEMO_DIR" "$PLUGIN_LIST" "$SEED" >"$DEMO_DIR/seed.log" 2>&1 || seed_status=$?
grep -E '^demo: (\*\*\*|instance databases)' "$DEMO_DIR/seed.log" || true
case "$seed_status" in
  0) ;;
  1) echo "demo: some lines of $SEED name tags this build does not have; going on without them" ;;
  *) exit 1 ;;
esac

echo "demo: daemon log in $DEMO_DIR/daemon.log"
setsid "$BIN/jorv3" -d"$PLUGIN_LIST" -c "$DEMO_DIR" >"$DEMO_DIR/daemon.log" 2>&1 &
daemon_pid=$!

# The loops start flat (the simulation measures against where the actuators stand): a
# process disturbance once the loops have shown a few scans at rest, and again every two
# minutes, shows the control taking it out.
setsid "$BIN/jorv3demo" disturb "$DEMO_DIR/disturb" "127.0.0.1:$PEER_PORT" "$CONTROLS" 120 \
  2>"$DEMO_DIR/disturb.log" &
disturb_pid=$!

window_command=("$BIN/jorv3" -c "$DEMO_DIR/window" -p"$WINDOW_LIST" "DEST=127.0.0.1:$PEER_PORT"
                "PEER=$PLUGINS/jorv3multipeer.so")
if [ "$headless" = 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  setsid "${window_command[@]}" >"$DEMO_DIR/window.log" 2>&1 &
  window_pid=$!
  echo "demo: jorv3 window with the CD operation forms of $CONTROLS, joining over the peer link on"
  echo "      127.0.0.1:$PEER_PORT (log in $DEMO_DIR/window.log)"
  echo "demo: press Ctrl-C to stop"
  wait "$daemon_pid" || true
else
  [ "$headless" = 1 ] || echo "demo: no display; to watch from a desktop, run there: ${window_command[*]}"
  setsid "$BIN/jorv3demo" watch "$DEMO_DIR/watch" "127.0.0.1:$PEER_PORT" "$CONTROLS" 5 2>"$DEMO_DIR/watch.log" &
  watch_pid=$!
  echo "demo: the figures of $CONTROLS follow every 5 s; press Ctrl-C to stop"
  wait "$daemon_pid" || true
fi
daemon_pid=""
echo "demo: *** the daemon ended on its own; see $DEMO_DIR/daemon.log ***" >&2
exit 1
