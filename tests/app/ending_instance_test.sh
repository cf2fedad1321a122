#!/usr/bin/env bash
# ending_instance_test.sh APP
#
# A start while the running instance is ending: the window has closed, but the instance still
# waits for a call of its page to finish (as it does for up to 5 s, and as a relaunch after an
# update ends too). The start must not hand its file to that instance, which would never list it,
# and end: it opens the window itself with the file listed. Needs a test build (COLVANE_TEST_HOOKS):
# a script injected into the first instance's page starts a slow call and closes the window.
# Runs under a virtual X display with a session bus of its own.
set -uo pipefail

if [ "${1:-}" != "--inside" ]; then
  app=$1
  for tool in Xvfb xwininfo import convert dbus-run-session; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (scripts/setup test)"
      exit 77
    fi
  done
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/data/com.colvane.app" "$home/config" "$home/files"
  printf '{\n  "darkMode": true\n}' > "$home/data/com.colvane.app/colvane-settings.json"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    "$(dirname "$0")/with_display.sh" dbus-run-session -- "$0" --inside "$app" "$home"
  exit $?
fi

app=$2 home=$3
cd "$home/files" || exit 1
printf 'id,name\n2,Bob\n' > second.csv
report=$home/report.txt
: > "$report"
cat > "$home/ending.js" <<'SCRIPT'
// Once the page has loaded: a call that takes 4 s, then the window closes while it runs.
const post = (name, args) =>
  window.webkit.messageHandlers.colvane.postMessage({ id: `ending-${name}-${Math.random()}`, name, args });
window.addEventListener('load', () => setTimeout(() => {
  post('test.echo', { text: 'slow', delayMs: 4000 });
  post('test.report', { line: 'closing' });
  setTimeout(() => post('test.close', {}), 300);
}, 1500));
SCRIPT

shot=$home/shot.png
# The CSV badge of a listed file is the only #DDEEFF on the page: its pixels count the CSV rows.
badge_pixels() { convert "$shot" -fill black +opaque '#DDEEFF' -fill white -opaque '#DDEEFF' -format '%[fx:int(mean*w*h)]' info:; }
# The largest window named Colvane that is shown (a closed window of an ending instance stays
# known to the server, unmapped).
find_window() {
  local id best=0 found=
  for id in $(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Colvane\":" { print $1 }'); do
    local info
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    local area=$(( $(awk '/Width:/ { print $2 }' <<<"$info") * $(awk '/Height:/ { print $2 }' <<<"$info") ))
    [ "$area" -gt "$best" ] && best=$area found=$id
  done
  echo "$found"
}
# Running, and not a process that ended and waits to be reaped.
alive() { [ -r "/proc/$1/status" ] && ! grep -q '^State:.*zombie' "/proc/$1/status"; }
fail() {
  echo "FAIL: $1"
  kill -KILL "$first" "${second:-}" 2>/dev/null
  exit 1
}

COLVANE_TEST_SCRIPT=$home/ending.js COLVANE_TEST_REPORT=$report "$app" &
first=$!
for _ in $(seq 1 120); do
  alive "$first" || fail "the first instance ended before its page closed the window"
  grep -q '^closing$' "$report" && [ -z "$(find_window)" ] && break
  sleep 0.25
done
[ -z "$(find_window)" ] || fail "the first instance's window did not close"
alive "$first" || fail "the first instance ended at once: nothing to race with (the slow call did not run)"
echo "the first instance's window closed; it waits for its slow call"

"$app" second.csv &
second=$!
listed=0
for _ in $(seq 1 120); do
  alive "$second" || fail "the start with second.csv ended: it handed its file to the ending instance"
  window=$(find_window)
  if [ -n "$window" ] && timeout 20 import -window "$window" "$shot" 2>/dev/null; then
    listed=$(badge_pixels)
    [ "$listed" -gt 50 ] && break
  fi
  sleep 0.5
done
[ "$listed" -gt 50 ] || fail "second.csv was not listed in a window"
echo "the start with second.csv opened the window itself, with the file listed"

wait "$first"
status=$?
[ "$status" = 0 ] || fail "the first instance ended with status $status"
alive "$second" || fail "the second instance ended when the first did"
kill -TERM "$second"
wait "$second"
status=$?
[ "$status" = 0 ] || { echo "FAIL: the second instance exited with status $status"; exit 1; }
echo "PASS: a start while the instance is ending opens the window with its files"
