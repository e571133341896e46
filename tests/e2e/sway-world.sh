#!/usr/bin/env bash
# Runs one command in the e2e world under sway, a Wayland compositor that keeps focus where the user
# put it: a window comes to front only with an activation token that sway itself issued.
#   usage (inside run-in-namespace.sh): sway-world.sh [--share DIR] COMMAND [ARGS...]
#   --share DIR: a folder outside the world that the user may write (the screenshots)
# sway refuses root, so the world changes hands to a user of its own (E2E_USER, uid 4711) that
# exists only in this mount namespace; the network namespace lets that user serve port 443. The
# command runs as that user with its own session bus, WAYLAND_DISPLAY and SWAYSOCK, and no DISPLAY.
# Layout: tabbed, so a window that another one covers is not visible; activation requests focus.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "FAIL e2e sway world: $*" >&2; exit 1; }
uid=4711
user=lurdek-e2e

if [ "${1:-}" != "--as-user" ]; then
  [ "$(id -u)" -eq 0 ] || fail "must start as root inside run-in-namespace.sh"
  [ -n "${E2E_WORK:-}" ] || fail "E2E_WORK is not set: run inside run-in-namespace.sh"
  if [ "${1:-}" = "--share" ]; then
    mkdir -p "$2" && chown "$uid:$uid" "$2" || fail "sharing $2"
    shift 2
  fi
  command -v sway >/dev/null || fail "sway is missing"
  command -v grim >/dev/null || fail "grim is missing"
  echo 0 >/proc/sys/net/ipv4/ip_unprivileged_port_start || fail "port 443 for the user in the world's network"
  cp /etc/passwd "$E2E_WORK/passwd"
  cp /etc/group "$E2E_WORK/group"
  echo "$user:x:$uid:$uid:e2e user:$HOME:/bin/sh" >>"$E2E_WORK/passwd"
  echo "$user:x:$uid:" >>"$E2E_WORK/group"
  mount --bind "$E2E_WORK/passwd" /etc/passwd || fail "bind-mounting /etc/passwd"
  mount --bind "$E2E_WORK/group" /etc/group || fail "bind-mounting /etc/group"
  chown -R "$uid:$uid" "$E2E_WORK"
  # A second world's bus for the user: the root one refuses other users.
  exec setpriv --reuid="$uid" --regid="$uid" --clear-groups env USER="$user" LOGNAME="$user" \
    bash "$here/sway-world.sh" --as-user "$@"
fi
shift

unset DISPLAY
export GDK_BACKEND=wayland XDG_SESSION_TYPE=wayland E2E_COMPOSITOR=sway
bus_info=$(dbus-daemon --session --fork --address="unix:path=$XDG_RUNTIME_DIR/user-bus" --print-address=1 \
  --print-pid=1) || fail "dbus-daemon"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
bus_pid=$(sed -n 2p <<<"$bus_info")

cat >"$E2E_WORK/sway.config" <<'EOF'
output HEADLESS-1 resolution 1600x1000 position 0 0
workspace_layout tabbed
focus_on_window_activation focus
xwayland disable
default_border normal
EOF
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway --config "$E2E_WORK/sway.config" >"$E2E_WORK/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 100); do
  sock=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1 || true)
  [ -n "$sock" ] && SWAYSOCK=$sock swaymsg -t get_version >/dev/null 2>&1 && break
  kill -0 "$sway_pid" 2>/dev/null || fail "sway ended: $(tail -n 5 "$E2E_WORK/sway.log")"
  sleep 0.1
done
[ -n "${sock:-}" ] || fail "sway opened no IPC socket"
export SWAYSOCK=$sock
display=$(ls "$XDG_RUNTIME_DIR" | grep -E '^wayland-[0-9]+$' | head -n 1 || true)
[ -n "$display" ] || fail "sway opened no Wayland display"
export WAYLAND_DISPLAY=$display

rc=0
"$@" || rc=$?
kill "$sway_pid" "$bus_pid" 2>/dev/null || true
exit "$rc"
