#!/usr/bin/env bash
# The run script's wait for the device service, against stand-in services: it goes on as soon as
# a service started after it has made its main pipe (the pen control socket comes only later, when
# a client opens a port), never on a socket an earlier service left behind, and gives up when the
# service ends first.
run_script=$1
# shellcheck source=/dev/null
source "$run_script"
set +e -u

work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export KAVRO_PIPE_DIR="$work/pipes"
mkdir -p "$KAVRO_PIPE_DIR"
pipe="$KAVRO_PIPE_DIR/KavroDeviceService-MainPipe"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# 1. A service that makes its main pipe and no pen control socket: the wait ends on the pipe.
stamp="$(mktemp "$work/stamp.XXXXXX")"
( rm -f "$pipe"; exec nc -lU "$pipe" ) &
keeper=$!
wait_for_service "$keeper" "$stamp" || fail "the wait did not end on the service's main pipe"
[ -S "$pipe" ] || fail "the wait ended before the main pipe was there"
kill "$keeper"
wait "$keeper" 2>/dev/null

# 2. The socket that service left behind (aged as a socket of an earlier run is) does not count
#    for the next start: a service that ends without making its own is reported.
touch -d '-1 minute' "$pipe"
[ -S "$pipe" ] || fail "the stand-in left no socket behind"
stamp="$(mktemp "$work/stamp.XXXXXX")"
sleep 0.5 &
keeper=$!
if wait_for_service "$keeper" "$stamp"; then fail "the wait went on with the socket an earlier service left"; fi

# 3. A service that ends at once: the wait says so.
rm -f "$pipe"
stamp="$(mktemp "$work/stamp.XXXXXX")"
false &
keeper=$!
if wait_for_service "$keeper" "$stamp"; then fail "the wait went on though the service ended"; fi

# 4. The pipe folder follows the programs' own rule.
[ "$(KAVRO_PIPE_DIR=/x/pipes pipe_directory)" = /x/pipes ] || fail "KAVRO_PIPE_DIR"
[ "$(unset KAVRO_PIPE_DIR; XDG_RUNTIME_DIR=/run/user/7 pipe_directory)" = /run/user/7/kavro/pipes ] ||
  fail "XDG_RUNTIME_DIR"
[ "$(unset KAVRO_PIPE_DIR XDG_RUNTIME_DIR; pipe_directory)" = "/tmp/kavro-$(id -u)/pipes" ] || fail "the default"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "run script: all cases passed"
