#!/usr/bin/env bash
# Runs one command inside the end-to-end test world:
#   a private network namespace (loopback only) and mount namespace, /etc/hosts mapping the
#   Stavrik hosts to loopback, the system CA bundle with a test CA added, an X server (Xvfb),
#   a private D-Bus session bus, private XDG folders and a recording default browser.
# The program under test gets no switch of its own: only the world around it is shaped.
#
# usage: run-in-namespace.sh [--keep] [--] COMMAND [ARGS...]
# In the command's environment:
#   E2E_WORK          the world's temporary folder
#   E2E_CERTS         certificates (server, untrusted, wronghost; ca.pem)
#   E2E_BROWSER_LOG   one line per URL that the default browser was given
#   $E2E_WORK/browser-tokens.log  per start of the browser: its DESKTOP_STARTUP_ID, a tab, its
#                     XDG_ACTIVATION_TOKEN (what it may use to come to front)
#   DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, XDG_*_HOME, XDG_RUNTIME_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${1:-}" != "--inside" ]; then
  keep=0
  if [ "${1:-}" = "--keep" ]; then keep=1; shift; fi
  if [ "${1:-}" = "--" ]; then shift; fi
  [ $# -gt 0 ] || { echo "usage: $0 [--keep] [--] COMMAND [ARGS...]" >&2; exit 2; }
  # Loud, never a silent skip: CI runs as root and these tests must run there.
  if [ "$(id -u)" -ne 0 ]; then
    echo "FAIL e2e world: must run as root (needs unshare --net --mount)" >&2
    exit 1
  fi
  for tool in unshare ip mount openssl Xvfb dbus-daemon xdg-open curl; do
    command -v "$tool" >/dev/null || { echo "FAIL e2e world: $tool is missing" >&2; exit 1; }
  done
  work=$(mktemp -d /tmp/lurdek-e2e.XXXXXX)
  chmod 0755 "$work"
  rc=0
  # --pid: when the command ends every process of the world (X, D-Bus, web processes) ends with it.
  unshare --net --mount --pid --fork --kill-child --mount-proc "$0" --inside "$work" "$@" || rc=$?
  if [ "$rc" -eq 0 ] && [ "$keep" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "e2e world kept in $work" >&2
  fi
  exit "$rc"
fi

# ---- inside the namespaces ----
shift
work=$1
shift

fail() { echo "FAIL e2e world: $*" >&2; exit 1; }

mount --make-rprivate / || fail "mount --make-rprivate /"
ip link set lo up || fail "ip link set lo up"
# One address beside 127.0.0.1, still on loopback: name lookups with AI_ADDRCONFIG (GLib's resolver,
# and so WebKit) return IPv4 answers only when the host has an IPv4 address other than 127.0.0.1.
ip addr add 10.255.0.1/32 dev lo || fail "ip addr add 10.255.0.1/32 dev lo"

certs=$work/certs
"$here/make-certs.sh" "$certs" || fail "making certificates"

# Names: the Stavrik hosts and a foreign host on loopback; abgelehnt on an address where nothing
# listens; unbekannt deliberately absent; no name server.
cat >"$work/hosts" <<'EOF'
127.0.0.1 localhost
::1 localhost ip6-localhost ip6-loopback
127.0.0.1 firma.stavrik.lurdek.de
127.0.0.1 konto.stavrik.lurdek.de
127.0.0.1 other.stavrik.lurdek.de
127.0.0.1 untrusted.stavrik.lurdek.de
127.0.0.1 falsch.stavrik.lurdek.de
127.0.0.2 abgelehnt.stavrik.lurdek.de
127.0.0.1 fremd.example
EOF
mount --bind "$work/hosts" /etc/hosts || fail "bind-mounting /etc/hosts"
printf '# e2e world: no name server\noptions timeout:1 attempts:1\n' >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf || fail "bind-mounting /etc/resolv.conf"

bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$certs/ca.pem" >"$work/ca-certificates.crt"
mount --bind "$work/ca-certificates.crt" "$bundle" || fail "bind-mounting the CA bundle"

# Private folders of a fresh user.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_STATE_HOME=$HOME/.local/state XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$HOME/Downloads"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"

# No desktop environment, so xdg-open takes its generic road (xdg-mime and the desktop entry below);
# no proxy, so every request stays on loopback.
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION \
  MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG DESKTOP WAYLAND_DISPLAY BROWSER \
  http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY \
  DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER NO_AT_BRIDGE
export GSETTINGS_BACKEND=memory
export PYTHONDONTWRITEBYTECODE=1  # no __pycache__ in the source tree

# The recording default browser: it notes each URL and, like a browser, visits http(s) ones in the
# background, so the fake Stavrik sees the visit while the opener returns at once. A redirect to a
# scheme of its own (zuvodazi: after a sign-in) goes to xdg-open, as a browser hands such links to the
# system. When $work/browser-stays holds a number of seconds, it stays that long before it ends, as a
# browser that xdg-open started in the foreground would.
export E2E_WORK=$work E2E_CERTS=$certs E2E_BROWSER_LOG=$work/browser.log
: >"$E2E_BROWSER_LOG"
mkdir -p "$work/bin"
cat >"$work/bin/record-url" <<EOF
#!/bin/sh
visit() {
  location=\$(curl -s -o /dev/null --max-time 5 -w '%header{location}' -- "\$1" </dev/null 2>/dev/null)
  case "\$location" in ''|http://*|https://*|/*) ;; *) xdg-open "\$location" </dev/null >/dev/null 2>&1 ;; esac
}
for url in "\$@"; do printf '%s\n' "\$url" >>'$E2E_BROWSER_LOG'; done
printf '%s\t%s\n' "\${DESKTOP_STARTUP_ID:-}" "\${XDG_ACTIVATION_TOKEN:-}" >>'$work/browser-tokens.log'
for url in "\$@"; do
  case "\$url" in http://*|https://*) visit "\$url" & ;; esac
done
stays=\$(cat '$work/browser-stays' 2>/dev/null || true)
case "\$stays" in ''|*[!0-9]*) ;; *) sleep "\$stays" ;; esac
exit 0
EOF
chmod +x "$work/bin/record-url"
cat >"$XDG_DATA_HOME/applications/e2e-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=E2E Recording Browser
Exec=$work/bin/record-url %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;
NoDisplay=true
EOF
{
  echo "[Default Applications]"
  for scheme in http https mailto tel; do echo "x-scheme-handler/$scheme=e2e-browser.desktop"; done
} >"$XDG_CONFIG_HOME/mimeapps.list"

# X server on a free display, its sockets in a private folder.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || fail "private /tmp/.X11-unix"
exec 9>"$work/display"
Xvfb -displayfd 9 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 9>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(tail -n 5 "$work/xvfb.log")"
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb did not report a display"
export DISPLAY=":$(tr -d '\n' <"$work/display")"

bus_info=$(dbus-daemon --session --fork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=1 \
  --print-pid=1) || fail "dbus-daemon"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
bus_pid=$(sed -n 2p <<<"$bus_info")

rc=0
"$@" || rc=$?
kill "$bus_pid" "$xvfb_pid" 2>/dev/null || true
exit "$rc"
