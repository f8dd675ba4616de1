#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; does nothing when all are present.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config ccache git mold
    # framework and its system libraries (Debian's JUCE uses the system codecs)
    juce-modules-source libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libasound2-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev
    libogg-dev zlib1g-dev libcurl4-openssl-dev
    # device access, signatures
    libusb-1.0-0-dev libhidapi-dev libsodium-dev
    # system sleep and wake (logind on the system bus)
    libsystemd-dev
    # global hotkeys: the session's raw key events (XInput2); tests type with XTest
    libxi-dev libxtst-dev
    # real audio: the PipeWire client library; the tests start a private session of it
    libpipewire-0.3-dev libspa-0.2-dev pipewire pipewire-bin wireplumber
    # tests (dbus-daemon brings dbus-run-session, for the private session bus of the status-item tests)
    libgtest-dev libgmock-dev xvfb xauth x11-utils dbus-daemon
    # the standard load beside the soaks and the suite's stress rounds
    stress-ng
    # open typefaces built into the program
    fonts-open-sans fonts-roboto-unhinted fonts-dseg fonts-urw-base35
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
