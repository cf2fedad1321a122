#!/usr/bin/env bash
# no_flash_test.sh APP
#
# Starts the application in a virtual X display with the dark appearance stored and reads its
# window from the X server as often as it can (no_flash_probe.py: a frame every few milliseconds)
# from the moment the window is viewable until the page has drawn and settled. Every frame must be
# dark: a frame of the light appearance (the page before it read the setting, or a light window or
# web view background) fails the test.
set -uo pipefail

app=$1
for tool in Xvfb /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup test installs Xvfb and python3)"
    exit 77
  fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data/com.colvane.app" "$home/config"
printf '{\n  "darkMode": true\n}' > "$home/data/com.colvane.app/colvane-settings.json"
here=$(dirname "$0")
report=$(HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
  "$here/with_display.sh" "$here/no_flash_probe.py" "$app" 2>/dev/null)
echo "$report" | sed '$d'
read -r frames light drawn_at <<<"$(echo "$report" | tail -n 1)"
if [ "${drawn_at:-none}" = none ]; then
  echo "FAIL: the page never showed in its dark colours (${frames:-0} frames read)"
  exit 1
fi
if [ "$light" != 0 ]; then
  echo "FAIL: $light of $frames frames were light; the dark appearance was stored"
  exit 1
fi
echo "PASS: $frames frames read from the window's first to the settled page, all dark (page drawn at ${drawn_at} ms)"
