#!/usr/bin/env bash
# no_flash_test.sh APP
#
# Starts the application in a virtual X display with the dark appearance stored and screenshots
# its window as often as it can from the moment it exists until the page has drawn and settled.
# Every frame must be dark: the window's mean brightness stays low, from the first frame that the
# X server holds for it to the last. A frame of the light appearance (the page before it read the
# setting, or a light window or web view background) fails the test.
set -uo pipefail

if [ "${1:-}" != "--inside" ]; then
  app=$1
  for tool in xvfb-run xauth xwininfo import convert; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (scripts/setup test installs Xvfb, xauth, x11-utils and ImageMagick)"
      exit 77
    fi
  done
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/data/com.colvane.app" "$home/config"
  printf '{\n  "darkMode": true\n}' > "$home/data/com.colvane.app/colvane-settings.json"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$app" "$home"
  exit $?
fi

app=$2 home=$3
shot=$home/frame.png
"$app" &
pid=$!
stop() { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

frames=0 light=0 settled=0 drawn_at=
start=$(date +%s%N)
while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 60000 ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the application ended before its page was drawn"
    exit 1
  fi
  # GTK also names its hidden 10x10 group leader window after the application: take the largest.
  window=$(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Colvane\":" {
      match($0, /[0-9]+x[0-9]+\+/); split(substr($0, RSTART, RLENGTH - 1), wh, "x")
      if (wh[1] * wh[2] > best) { best = wh[1] * wh[2]; id = $1 } } END { print id }')
  [ -n "$window" ] || continue
  timeout 20 import -window "$window" "$shot" 2>/dev/null || continue
  # Mean brightness of the frame, the page's background at one point, the brightest pixel.
  read -r mean pixel brightest < <(convert "$shot" -colorspace gray \
      -format '%[fx:mean] ' info: 2>/dev/null; convert "$shot" -format '%[hex:p{800,300}] ' info: 2>/dev/null;
      convert "$shot" -colorspace gray -format '%[fx:maxima]\n' info: 2>/dev/null)
  [ -n "${brightest:-}" ] || continue
  frames=$((frames + 1))
  elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
  if awk -v m="$mean" 'BEGIN { exit !(m > 0.5) }'; then
    light=$((light + 1))
    echo "light frame at ${elapsed} ms: mean brightness $mean"
    cp "$shot" "$home/../colvane-light-frame.png" 2>/dev/null
  fi
  # Drawn: the page's dark background with its text on it. Then keep sampling while the page
  # reads the setting and applies it, which must change nothing.
  if [ -z "$drawn_at" ] && [ "${pixel:0:6}" = "0D1118" ] && awk -v b="$brightest" 'BEGIN { exit !(b > 0.7) }'; then
    drawn_at=$elapsed
  fi
  if [ -n "$drawn_at" ] && [ $((elapsed - drawn_at)) -gt 1500 ]; then
    settled=1
    break
  fi
done
stop
if [ "$settled" != 1 ]; then
  echo "FAIL: the page never showed in its dark colours ($frames frames sampled)"
  exit 1
fi
if [ "$light" != 0 ]; then
  echo "FAIL: $light of $frames frames were light; the dark appearance was stored"
  exit 1
fi
echo "PASS: $frames frames sampled from the window's first to the settled page, all dark (page drawn at ${drawn_at} ms)"
