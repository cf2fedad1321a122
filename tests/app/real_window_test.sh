#!/usr/bin/env bash
# real_window_test.sh APP SCREENSHOT
#
# Starts the application in a virtual X display with a settings file that asks for the dark
# appearance, waits until the window named "Colvane" shows the page in its dark colours (so the
# page was served from the embedded files, ran its script and read the store through the bridge),
# keeps a screenshot, then closes the application with SIGTERM and expects a clean exit that left
# the settings file in place and created no preset folder.
set -uo pipefail

if [ "${1:-}" != "--inside" ]; then
  app=$1 shot=$2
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
    xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$app" "$shot" "$home"
  exit $?
fi

app=$2 shot=$3 home=$4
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
