#!/usr/bin/env bash
# Installs what is missing, builds the suite, starts the device service (console mode, with a
# simulated pen receiver) and the device front end, then the capture program in the foreground.
# When the capture program closes, the two background programs are stopped again; until then a
# device service that ends is started again.
#   KAVRO_RUN_SERVICE=0   start only the capture program
set -euo pipefail

# Where the device service makes its pipes (as the programs find them).
pipe_directory() {
  if [ -n "${KAVRO_PIPE_DIR:-}" ]; then
    echo "$KAVRO_PIPE_DIR"
  elif [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    echo "$XDG_RUNTIME_DIR/kavro/pipes"
  else
    echo "/tmp/kavro-$(id -u)/pipes"
  fi
}

# Waits until a device service started after the file $2 was made has made its main pipe: the
# first thing it makes, and all a client needs to register. (The pen control socket appears only
# once a client opens a port.) False when process $1, which runs the service, ends first, or
# after 10 s.
wait_for_service() {
  local keeper=$1 stamp=$2 pipe
  pipe="$(pipe_directory)/KavroDeviceService-MainPipe"
  for _ in $(seq 1 100); do
    kill -0 "$keeper" 2>/dev/null || return 1
    # A socket older than the start is one an earlier service left behind.
    if [ -S "$pipe" ] && ! [ "$pipe" -ot "$stamp" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Sourced (by its test), only the functions above are wanted.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then return 0; fi

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${KAVRO_BUILD_DIR:-$root/build}"
bin="$build/bin"

if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No X11 display: run this under xvfb-run, or from a desktop session." >&2
  exit 1
fi

children=()
stop_children() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The service's keeper ends once the service has.
  [ "${#children[@]}" -gt 0 ] && "$bin/Zentor" -stop >/dev/null 2>&1 || true
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_children EXIT

if [ "${KAVRO_RUN_SERVICE:-1}" = "1" ]; then
  runtime="${XDG_RUNTIME_DIR:-/tmp/kavro-$(id -u)}"
  mkdir -p "$runtime" && chmod 700 "$runtime"
  # A simulated receiver on port 240; lines written to the control socket are played as pen
  # input (see outside/pendevice/README.md).
  export KAVRO_PENDEVICE_RECEIVERS="${KAVRO_PENDEVICE_RECEIVERS:-240}"
  # One the computer calibrates: its pen positions stay in receiver units for the capture
  # program after a calibration. 0x3 plays one that calibrates itself and then reports pixels.
  export KAVRO_PENDEVICE_FEATURES="${KAVRO_PENDEVICE_FEATURES:-0x2}"
  export KAVRO_PENDEVICE_CONTROL="${KAVRO_PENDEVICE_CONTROL:-$runtime/kavro-pen-control}"
  started_after="$(mktemp)"
  trap 'rm -f "$started_after"; stop_children' EXIT
  # The device service is kept running: one that ends (a crash, "Zentor -stop") is started
  # again, after a pause that grows while it keeps ending at once. The front end waits for it.
  # A stop request to this loop takes effect once the running service has ended.
  (
    trap 'exit 0' TERM INT
    pause=1
    while true; do
      started=$(date +%s)
      "$bin/Zentor" -debug || true
      if [ $(($(date +%s) - started)) -ge 10 ]; then pause=1; fi
      echo "The device service ended; starting it again in ${pause} s." >&2
      sleep "$pause" &
      wait $! || true
      pause=$((pause < 30 ? pause * 2 : 30))
    done
  ) &
  children+=("$!")
  if ! wait_for_service "${children[0]}" "$started_after"; then
    echo "The device service did not start: it made no pipes in $(pipe_directory)." >&2
    exit 1
  fi
  "$bin/Pelsor" &
  children+=("$!")
  echo "Pen scripts can be played with: printf 'port 240\\nstroke 1 100 100 900 500 40\\n' | nc -U -q1 $KAVRO_PENDEVICE_CONTROL"
fi

"$bin/Tavrin" "$@"
