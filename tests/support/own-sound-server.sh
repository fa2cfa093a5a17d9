#!/usr/bin/env bash
# Runs a test program on a sound server of its own, made as scripts/test-services makes the
# shared one (null sinks "spk" and "micfeed", the virtual microphone "vmic" on micfeed's
# monitor, kept running like sound cards), so that tests which play into the sinks and record
# from them run side by side instead of taking turns on one server:
#   own-sound-server.sh <program> [arguments...]
# The program finds it through PULSE_SERVER and PULSE_RUNTIME_PATH (the server writes its pid
# file there, as the shared one does). The server ends with this script, or with its parent
# should this script be killed. The program's exit status is this script's.
set -uo pipefail

# Listing a GoogleTest program's cases plays nothing.
for argument in "$@"; do
  [ "$argument" = --gtest_list_tests ] && exec "$@"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/corv-own-sound-XXXXXX")
export PULSE_RUNTIME_PATH="$dir/pulse"
export PULSE_STATE_PATH="$dir/pulse-state"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
export PULSE_CLIENTCONFIG="$dir/pulse-client.conf"
unset PULSE_SINK PULSE_SOURCE PULSE_CONFIG PULSE_SCRIPT PULSE_LATENCY_MSEC PULSE_COOKIE
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"

server_pid=
keeper_pids=()
program_pid=
finish() {
  local pid
  for pid in $program_pid "${keeper_pids[@]}" $server_pid; do kill "$pid" 2>/dev/null; done
  for pid in $program_pid "${keeper_pids[@]}" $server_pid; do wait "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM INT

# The server's own start-up script makes the devices, chooses the defaults and holds the
# sinks suspended: a new null sink renders ahead of its clock until it is suspended and
# resumed, so the sinks wait until the streams that keep them running like sound cards have
# connected (silence played into each sink, a recording of each source: see
# scripts/test-services), and then start their clocks at the present.
cat >"$dir/start.pa" <<'SCRIPT'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=spk
load-module module-null-sink sink_name=micfeed
load-module module-remap-source source_name=vmic master=micfeed.monitor
set-default-sink spk
set-default-source vmic
suspend-sink spk 1
suspend-sink micfeed 1
SCRIPT
# With no session bus: a server that reaches one takes the name org.PulseAudio1 there, and a
# second server on the same bus (another test's, side by side) exits at its start.
DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" \
  setpriv --pdeathsig KILL \
  pulseaudio -n -F "$dir/start.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --disallow-module-loading --no-cpu-limit --use-pid-file=yes --log-target="file:$dir/pulse.log" \
    >"$dir/pulse.out" 2>&1 &
server_pid=$!
# Limits for a machine that is busy, never margins: each step ends on what the server reports.
for _ in $(seq 600); do
  if ! kill -0 "$server_pid" 2>/dev/null || pactl info >/dev/null 2>&1; then break; fi
  sleep 0.05
done
for device in spk micfeed; do
  setpriv --pdeathsig KILL pacat -d "$device" --latency-msec=50 </dev/zero >/dev/null 2>&1 &
  keeper_pids+=($!)
done
for device in spk.monitor vmic; do
  setpriv --pdeathsig KILL parec -d "$device" --latency-msec=50 >/dev/null 2>&1 &
  keeper_pids+=($!)
done

connected=
for _ in $(seq 600); do
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  if [ "$(pactl list 2>/dev/null | grep -cE '^(Sink Input|Source Output) #')" -ge 4 ]; then
    connected=1
    break
  fi
  sleep 0.05
done
if [ -z "$connected" ]; then
  echo "[test] the test's own sound server did not start with its four streams:" \
    "$(cat "$dir/pulse.out" "$dir/pulse.log" 2>/dev/null)" >&2
  exit 1
fi
pactl suspend-sink spk 0 && pactl suspend-sink micfeed 0 || exit 1

"$@" &
program_pid=$!
wait "$program_pid"
status=$?
exit "$status"
