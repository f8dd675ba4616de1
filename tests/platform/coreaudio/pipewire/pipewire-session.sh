#!/bin/sh
# A private PipeWire session for the tests, in the scratch folder $1: its own D-Bus session bus,
# pipewire and wireplumber, and null devices standing for headphones, a line-in and two USB devices
# of the maker (vendor id $2, "0x" and four hexadecimal digits): a Mic's input and a headset's
# output and input, with the ids and serial strings udev gives real ones.
# Runs until its process group is sent SIGTERM.
set -eu
dir=$1
vendor=$2
mkdir -p "$dir/run" "$dir/config/pipewire/pipewire.conf.d" "$dir/state"
chmod 700 "$dir/run"
cat > "$dir/config/pipewire/pipewire.conf.d/olvex-test-devices.conf" <<CONF
context.properties = { default.clock.rate = 48000 }
context.objects = [
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = "test-headphones"
      node.description = "Headphones" media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 48000
      priority.session = 1000 object.linger = true session.suspend-timeout-seconds = 0 node.pause-on-idle = false } }
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = "test-usb-mic"
      node.description = "USB Mic" media.class = Audio/Source/Virtual audio.position = [ MONO ] audio.rate = 48000
      device.bus = usb device.vendor.id = "$vendor" device.product.id = "0x0001" device.vendor.name = "OLVEX"
      device.product.name = "OLVEX Mic" device.serial = "OLVEX_OLVEX_Mic_PWMIC01B" priority.session = 900 object.linger = true session.suspend-timeout-seconds = 0 node.pause-on-idle = false } }
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = "test-headset"
      node.description = "Headset" media.class = Audio/Sink audio.position = [ FL FR ] audio.rate = 48000
      device.bus = usb device.vendor.id = "$vendor" device.product.id = "0x0010" device.vendor.name = "OLVEX"
      device.product.name = "OLVEX Headset" device.serial = "OLVEX_OLVEX_Headset_PWHS01" priority.session = 600 object.linger = true session.suspend-timeout-seconds = 0 node.pause-on-idle = false } }
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = "test-headset-mic"
      node.description = "Headset Mic" media.class = Audio/Source/Virtual audio.position = [ MONO ] audio.rate = 48000
      device.bus = usb device.vendor.id = "$vendor" device.product.id = "0x0010" device.vendor.name = "OLVEX"
      device.product.name = "OLVEX Headset" device.serial = "OLVEX_OLVEX_Headset_PWHS01" priority.session = 600 object.linger = true session.suspend-timeout-seconds = 0 node.pause-on-idle = false } }
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = "test-line-in"
      node.description = "Line In" media.class = Audio/Source/Virtual audio.position = [ FL FR ] audio.rate = 48000
      priority.session = 800 object.linger = true session.suspend-timeout-seconds = 0 node.pause-on-idle = false } }
]
CONF
export XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" PIPEWIRE_RUNTIME_DIR="$dir/run"
unset PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- sh -c 'pipewire & n=0; while [ ! -S "$PIPEWIRE_RUNTIME_DIR/pipewire-0" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done; wireplumber & wait'
