#!/usr/bin/env bash
# real_window_test.sh APP SCREENSHOT [DRAG_SOURCE]
#
# Starts the application in a virtual X display with a settings file that asks for the dark
# appearance, waits until the window named "Colvane" shows the page in its dark colours (so the
# page was served from the embedded files, ran its script and read the store through the bridge),
# keeps a screenshot; with DRAG_SOURCE (colvane-test-drag-source), drops a CSV file on the window
# through the X server's drag and drop and waits until its row shows in the file list; then
# closes the application with SIGTERM and expects a clean exit that left the settings file in
# place and created no preset folder.
set -uo pipefail

if [ "${1:-}" != "--inside" ]; then
  app=$1 shot=$2 source=${3:-}
  for tool in Xvfb xwininfo import convert ${source:+xdotool}; do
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
    "$(dirname "$0")/with_display.sh" "$0" --inside "$app" "$shot" "$home" "$source"
  exit $?
fi

app=$2 shot=$3 home=$4 source=${5:-}
"$app" &
pid=$!

loaded=0
for _ in $(seq 1 120); do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the application ended before its window showed the page"
    wait "$pid"; echo "exit status $?"
    exit 1
  fi
  # GTK also names its hidden 10x10 group leader window after the application: take the largest.
  window=$(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Colvane\":" {
      match($0, /[0-9]+x[0-9]+\+/); split(substr($0, RSTART, RLENGTH - 1), wh, "x")
      if (wh[1] * wh[2] > best) { best = wh[1] * wh[2]; id = $1 } } END { print id }')
  if [ -n "$window" ] && timeout 20 import -window "$window" "$shot" 2>/dev/null; then
    pixel=$(convert "$shot" -format '%[hex:p{800,300}]' info: 2>/dev/null)
    if [ "${pixel:0:6}" = "0D1118" ]; then
      loaded=1
      break
    fi
  fi
  sleep 0.5
done
if [ "$loaded" != 1 ]; then
  echo "FAIL: no window named Colvane showing the dark page (last pixel: ${pixel:-none})"
  kill -KILL "$pid" 2>/dev/null
  exit 1
fi
size=$(identify -format '%wx%h' "$shot")
echo "window Colvane, $size, page loaded; screenshot $shot"
if [ "$size" != "1600x600" ]; then
  echo "FAIL: window inner size is $size, expected 1600x600"
  kill -KILL "$pid" 2>/dev/null
  exit 1
fi

if [ -n "$source" ]; then
  # The CSV badge of a listed file is the only #DDEEFF on the page.
  badge_pixels() { convert "$1" -fill black +opaque '#DDEEFF' -fill white -opaque '#DDEEFF' -format '%[fx:int(mean*w*h)]' info:; }
  if [ "$(badge_pixels "$shot")" != 0 ]; then
    echo "FAIL: a file badge shows before any file was dropped"
    kill -KILL "$pid" 2>/dev/null
    exit 1
  fi
  printf 'id,name\n1,Ann\n' > "$home/dropped.csv"
  "$source" "file://$home/dropped.csv" 1700 800 > "$home/source.out" &
  source_pid=$!
  for _ in $(seq 1 40); do grep -q ready "$home/source.out" 2>/dev/null && break; sleep 0.25; done
  # Press on the source, move past GTK's drag threshold, cross into the window, release.
  xdotool mousemove 1760 860 mousedown 1
  for point in "1750 850" "1700 800" "1500 600" "1100 400" "800 300" "805 305"; do
    xdotool mousemove $point
    sleep 0.2
  done
  xdotool mouseup 1
  listed=0
  for _ in $(seq 1 40); do
    if timeout 20 import -window "$window" "$shot" 2>/dev/null && [ "$(badge_pixels "$shot")" -gt 100 ]; then
      listed=1
      break
    fi
    sleep 0.25
  done
  kill -TERM "$source_pid" 2>/dev/null
  wait "$source_pid" 2>/dev/null
  if [ "$listed" != 1 ]; then
    echo "FAIL: the dropped file did not appear in the file list"
    kill -KILL "$pid" 2>/dev/null
    exit 1
  fi
  echo "dropped dropped.csv on the window: its row is listed; screenshot $shot"
fi

kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" != 0 ]; then
  echo "FAIL: the application exited with status $status"
  exit 1
fi
settings=$(cat "$home/data/com.colvane.app/colvane-settings.json")
if [ "$settings" != $'{\n  "darkMode": true\n}' ]; then
  echo "FAIL: settings file after exit: $settings"
  exit 1
fi
if [ -e "$home/config/Colvane" ]; then
  echo "FAIL: start-up created the preset folder"
  exit 1
fi
echo "PASS: started, showed the embedded page, exited cleanly"
