#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ca-certificates
  clang-format clang-tidy
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libicu-dev nlohmann-json3-dev libbrotli-dev libpng-dev libssl-dev
  libcurl4-openssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev
  xvfb xauth xdotool imagemagick dbus dbus-x11 at-spi2-core
  openssl curl python3 iproute2 util-linux xdg-utils desktop-file-utils
  fonts-dejavu-core python3-gi gir1.2-atspi-2.0 gir1.2-gtk-3.0
  openbox wmctrl x11-utils
  tesseract-ocr tesseract-ocr-deu
  sway grim wtype
  appstream dpkg-dev file
  lintian devscripts man-db groff-base
  xfce4-panel xfconf tesseract-ocr tesseract-ocr-deu
  thunar
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
