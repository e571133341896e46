#!/bin/sh
# Runs one GUI test under Xvfb with a private D-Bus session and private XDG folders and home.
set -eu
scratch=$(mktemp -d /tmp/lurdek-gui-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/config" "$scratch/state" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" \
  XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# No accessibility bus: its daemons would outlive the test and hold its output open.
export NO_AT_BRIDGE=1 GTK_A11Y=none
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" "$@"
