#!/usr/bin/env bash
# Checks the test world itself (run inside run-in-namespace.sh): names, trust, the fake Stavrik,
# the X server, the session bus and the recording default browser.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fake=${FAKE_STAVRIK:-$here/../../tools/fake_stavrik/fake_stavrik.py}
failures=0
check() {  # description command...
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
refuse() {  # description command... (must fail)
  local what=$1; shift
  if "$@" >/dev/null 2>&1; then echo "FAIL $what"; failures=$((failures + 1)); else echo "ok   $what"; fi
}

python3 "$fake" --certs "$E2E_CERTS" --journal "$E2E_WORK/journal.jsonl" \
  --scenario "$E2E_WORK/scenario.json" --ready-file "$E2E_WORK/fake.ready" &
fake_pid=$!
for _ in $(seq 100); do [ -s "$E2E_WORK/fake.ready" ] && break; sleep 0.05; done

info=https://firma.stavrik.lurdek.de/api/v1/desktop/info
check "curl trusts the fake Stavrik through the system bundle" curl -sf --max-time 5 "$info"
check "the desktop information is the default record" \
  sh -c "curl -sf --max-time 5 '$info' | grep -q '\"brand_name\": \"Firma Muster GmbH\"'"
refuse "curl refuses the certificate of the untrusted CA" \
  curl -sf --max-time 5 https://untrusted.stavrik.lurdek.de/api/v1/desktop/info
refuse "curl refuses the certificate for another host" \
  curl -sf --max-time 5 https://falsch.stavrik.lurdek.de/api/v1/desktop/info
refuse "nothing listens on the refused host" curl -sf --max-time 5 https://abgelehnt.stavrik.lurdek.de/
refuse "an unknown name does not resolve" curl -sf --max-time 5 https://unbekannt.stavrik.lurdek.de/
refuse "the outside network is unreachable" curl -sf --max-time 3 https://deb.debian.org/
check "the journal recorded the request with its user agent" grep -q '"path": "/api/v1/desktop/info"' \
  "$E2E_WORK/journal.jsonl"
check "the X server answers" xdpyinfo -display "$DISPLAY"
check "the session bus answers" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
  /org/freedesktop/DBus org.freedesktop.DBus.ListNames
check "xdg-mime names the recording browser for https" \
  sh -c "[ \"\$(xdg-mime query default x-scheme-handler/https)\" = e2e-browser.desktop ]"

for url in "https://x/?a=1" "http://fremd.example/pfad?geheim=1&b=2#x" "mailto:a@b.example?subject=Hallo%20Welt" "tel:+49301234"; do
  : >"$E2E_BROWSER_LOG"
  xdg-open "$url" >/dev/null 2>&1
  check "xdg-open hands the recorder exactly $url" sh -c "[ \"\$(cat '$E2E_BROWSER_LOG')\" = '$url' ]"
done

kill "$fake_pid" 2>/dev/null
wait "$fake_pid" 2>/dev/null
if [ "$failures" -eq 0 ]; then echo "PASS world"; else echo "FAIL world ($failures checks)"; exit 1; fi
