#!/usr/bin/env bash
# Runs a command on a private test desktop and stops the desktop afterwards, also when the
# command fails or the script is interrupted:
#   - Xvfb on a free display (1920x1080x24), with jwm as window manager and system tray;
#   - a PulseAudio daemon on a private socket, with a null sink and a source "tone" that
#     plays a 440 Hz sine;
#   - DISPLAY, XDG_RUNTIME_DIR and PULSE_SERVER exported to the command.
# Usage: scripts/test-env.sh COMMAND [ARGS...]
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

root=$(mktemp -d /tmp/orvanta-desktop.XXXXXX)
pids=()

stop_all() {
  local status=$?
  # Reverse order of starting: sound, window manager, X server.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
    kill -9 "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$root"
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "test-env: timed out waiting for: $*" >&2
      return 1
    fi
    sleep 0.1
  done
}

export XDG_RUNTIME_DIR="$root/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Qt then uses the X11 tray protocol rather than a D-Bus desktop that is not there.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# X server on a free display.
exec 3>"$root/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$root/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for 20 test -s "$root/display"
export DISPLAY=":$(head -n1 "$root/display")"
wait_for 20 xdpyinfo

# Window manager with a system tray.
cat >"$root/jwmrc" <<'JWM'
<?xml version="1.0"?>
<JWM>
  <Tray x="0" y="-1" height="32" autohide="off">
    <TrayButton label="menu">root:1</TrayButton>
    <TaskList maxwidth="256"/>
    <Dock/>
    <Clock format="%H:%M"/>
  </Tray>
  <Desktops width="1" height="1"/>
  <FocusModel>click</FocusModel>
</JWM>
JWM
jwm -f "$root/jwmrc" >"$root/jwm.log" 2>&1 &
pids+=($!)
wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

# Sound server with a known tone.
mkdir -p "$root/pulse-home"
cat >"$root/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$root/pulse.sock
load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers
load-module module-sine-source source_name=tone frequency=440 rate=44100 source_properties=device.description=Tone
set-default-sink speakers
set-default-source tone
PA
HOME="$root/pulse-home" pulseaudio -n -F "$root/pulse.pa" --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --disallow-exit=yes >"$root/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$root/pulse.sock"
wait_for 20 pactl info

set +e
"$@"
status=$?
set -e
exit "$status"
