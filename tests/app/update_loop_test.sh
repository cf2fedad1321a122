#!/usr/bin/env bash
# update_loop_test.sh ARCHIVE FEED NEXT WORK
#
# The self-update in the real program, driven through its window as a user would: a per-user
# install is unpacked from the update archive ARCHIVE (built to look for updates on the loopback
# server that serves FEED, see deb_package_test.sh), started in a virtual X display, and the
# Settings tab's Update card is clicked through three releases of version NEXT that FEED/colvane
# offers in turn:
#   1. a package whose signature is another file's: "Update failed", the install untouched;
#   2. a download cut off halfway: "Update failed", the install untouched;
#   3. the real release: the card shows the download's progress, the program installs it and
#      relaunches into it, and the relaunched program is NEXT (its own check says it is up to date).
# FEED/colvane must hold the release's archive, its .minisig, and each offered feed (latest.json.NAME)
# with its signature (latest.json.NAME.minisig).
# Screenshots of each step are kept in WORK.
set -uo pipefail

if [ "${1:-}" != "--inside" ]; then
  archive=$1 feed=$2 next=$3 work=$4
  rm -rf "$work"
  mkdir -p "$work/home/opt" "$work/home/data" "$work/home/config"
  tar -xzf "$archive" -C "$work/home/opt" || { echo "FAIL: cannot unpack $archive"; exit 1; }
  HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache \
    "$(dirname "$0")/with_display.sh" "$0" --inside "$feed" "$next" "$work"
  exit $?
fi

feed=$2 next=$3 work=$4
opt=$work/home/opt
program=$opt/colvane/bin/colvane
pid=

fail() {
  echo "FAIL: $*"
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  exit 1
}

# Where the page puts what is clicked and watched, in the 1600x600 window that GTK places at the
# X screen's top left corner: the settings view is the right-hand panel.
settings_button=(1563 27)      # the header's settings icon
card_button=(1156 313)         # the Update card's first button ("Check for updates"), under the About card
available_button=(1150 363)    # "Download and install", under the "available" box
card_area=490x220+1077+251     # the Update card

shot=$work/screen.png
# The web view draws only into the window itself, not the root window: capture the largest window
# named Colvane (GTK also names a hidden 10x10 group leader and its tooltips after the program).
screen() {
  local window
  window=$(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Colvane\":" && / 1600x600\+/ { print $1; exit }')
  [ -n "$window" ] && timeout 20 import -window "$window" "$shot" 2>/dev/null
}
# Pixels of exactly COLOUR in the Update card of the last screenshot.
card_pixels() {
  convert "$shot" -crop "$card_area" +repage -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:int(mean*w*h)]' info:
}
available_dot='#3B82F6' failed_dot='#B91C1C' current_box='#E8EEF6' progress_fill='#315D88'

click() {
  xdotool mousemove "$1" "$2" click 1
  sleep 0.3
}
# Waits until the card shows COLOUR (the state's mark); keeps the screenshot as WORK/NAME.png.
wait_for() {
  local colour=$1 name=$2
  for _ in $(seq 1 80); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for '$name'"
    if screen && [ "$(card_pixels "$colour")" -gt 10 ]; then
      cp "$shot" "$work/$name.png"
      return 0
    fi
    sleep 0.25
  done
  cp "$shot" "$work/$name.png" 2>/dev/null
  fail "the Update card never showed '$name' (see $work/$name.png)"
}
wait_for_window() {
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window showed"
    xwininfo -root -tree 2>/dev/null | grep -q '"Colvane": .*1600x600' && { sleep 1; return 0; }
    sleep 0.5
  done
  fail "no Colvane window appeared"
}
# Opens the Settings tab afresh (leaving it first when it is open), which resets the card.
open_settings() {
  if [ "${1:-}" = again ]; then click "${settings_button[@]}"; fi
  click "${settings_button[@]}"
}
# Every file of the install with its checksum, and what stands beside it.
install_state() {
  (cd "$opt" && ls -A && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
offer() {
  cp "$feed/colvane/$1" "$feed/colvane/latest.json"
  cp "$feed/colvane/$1.minisig" "$feed/colvane/latest.json.minisig"
}

before=$(install_state)
"$program" &
pid=$!
first_exe=$(stat -L -c %i "/proc/$pid/exe")
wait_for_window
open_settings

# 1 and 2: releases that must not install.
for bad in latest.json.bad-signature latest.json.cut; do
  offer "$bad"
  click "${card_button[@]}"
  wait_for "$available_dot" "$bad-available"
  click "${available_button[@]}"
  wait_for "$failed_dot" "$bad-failed"
  [ "$(install_state)" = "$before" ] || fail "$bad changed the install: $(diff <(echo "$before") <(install_state))"
  [ "$(stat -L -c %i "/proc/$pid/exe")" = "$first_exe" ] || fail "$bad restarted the program"
  echo "$bad: the card said the update failed; the install is untouched and the program runs on"
  open_settings again
done

# 3: the real release, with its progress.
offer latest.json.good
click "${card_button[@]}"
wait_for "$available_dot" good-available
click "${available_button[@]}"
seen=()
relaunched=0
for _ in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended instead of relaunching"
  exe=$(stat -L -c %i "/proc/$pid/exe" 2>/dev/null)
  if [ -n "$exe" ] && [ "$exe" != "$first_exe" ]; then
    relaunched=1
    break
  fi
  if screen; then
    fill=$(card_pixels "$progress_fill")
    [ "$fill" -gt 0 ] && [[ " ${seen[*]} " != *" $fill "* ]] && { seen+=("$fill"); cp "$shot" "$work/progress-${#seen[@]}.png"; }
  fi
  sleep 0.2
done
[ "$relaunched" = 1 ] || fail "the program did not relaunch after the download (progress fill widths seen: ${seen[*]:-none})"
[ "${#seen[@]}" -ge 2 ] || fail "the progress bar did not grow while downloading (fill widths seen: ${seen[*]:-none})"
echo "downloaded with a growing progress bar (fill pixels: ${seen[*]}), installed, relaunched"

[ "$(stat -L -c %i "/proc/$pid/exe")" = "$(stat -c %i "$program")" ] ||
  fail "the relaunched process does not run $program"
grep -qx "version=$next" "$opt/colvane/share/colvane/release" || fail "the install's release file is not $next"
[ "$(ls -A "$opt")" = colvane ] || fail "left beside the install: $(ls -A "$opt")"
wait_for_window
open_settings
click "${card_button[@]}"
wait_for "$current_box" relaunched-up-to-date
echo "the relaunched program is $next: its own check says it is up to date"

kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || fail "the updated program exited with status $status"
echo "PASS: update to $next found, downloaded with progress, verified, installed and relaunched into; bad updates left the install working"
