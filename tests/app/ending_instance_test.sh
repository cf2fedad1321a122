#!/usr/bin/env bash
# ending_instance_test.sh APP
#
# A start while the running instance is ending: the window has closed, but the instance still
# waits for a call of its page to finish (as it does for up to 5 s, and as a relaunch after an
# update ends too). The start must not hand its file to that instance, which would never list it,
# and end: it opens the window itself with the file listed. Then a relaunch: the relaunched program
# is the instance again, and a later start's file joins its list. Needs a test build
# (COLVANE_TEST_HOOKS): scripts injected into the page start a slow call and close the window, or
# ask for the relaunch.
# Runs under a virtual X display with a session bus of its own.
set -uo pipefail

source "$(dirname "$0")/single_instance_lib.sh"
if [ "${1:-}" != "--inside" ]; then
  run_in_session "$0" "$1"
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
listed=$(listed_badges 120 51 "$second") ||
  fail "the start with second.csv ended: it handed its file to the ending instance"
[ "$listed" -gt 50 ] || fail "second.csv was not listed in a window"
echo "the start with second.csv opened the window itself, with the file listed"

wait "$first"
status=$?
[ "$status" = 0 ] || fail "the first instance ended with status $status"
alive "$second" || fail "the second instance ended when the first did"
kill -TERM "$second"
wait "$second"
status=$?
[ "$status" = 0 ] || fail "the second instance exited with status $status"
second=
echo "a start while the instance is ending opened the window with its files"

# A relaunch (as after an update) replaces the process while it holds the name: the relaunched
# program must be the instance again, and take the files of a later start. The script is changed
# once the first run has read it, so that the relaunched page does not relaunch again.
printf 'id,name\n3,Cy\n' > third.csv
cat > "$home/relaunch.js" <<'SCRIPT'
const post = (name, args) =>
  window.webkit.messageHandlers.colvane.postMessage({ id: `relaunch-${name}-${Math.random()}`, name, args });
window.addEventListener('load', () => setTimeout(() => {
  post('test.report', { line: 'relaunching' });
  setTimeout(() => post('process.relaunch', {}), 1500);
}, 1500));
SCRIPT
COLVANE_TEST_SCRIPT=$home/relaunch.js COLVANE_TEST_REPORT=$report "$app" &
first=$!
for _ in $(seq 1 120); do
  alive "$first" || fail "the program ended before it relaunched"
  grep -q '^relaunching$' "$report" && break
  sleep 0.25
done
grep -q '^relaunching$' "$report" || fail "the page did not ask for the relaunch"
cat > "$home/relaunch.js" <<'SCRIPT'
window.addEventListener('load', () => window.webkit.messageHandlers.colvane.postMessage(
  { id: 'relaunched', name: 'test.report', args: { line: 'relaunched' } }));
SCRIPT
for _ in $(seq 1 120); do
  alive "$first" || fail "the program ended instead of relaunching"
  grep -q '^relaunched$' "$report" && [ -n "$(find_window)" ] && break
  sleep 0.25
done
grep -q '^relaunched$' "$report" || fail "the relaunched program did not load its page"
echo "relaunched"
timeout 30 "$app" third.csv
status=$?
[ "$status" = 0 ] || fail "the start with third.csv ended with status $status"
alive "$first" || fail "the relaunched program ended"
listed=$(listed_badges 60 51)
[ "$listed" -gt 50 ] || fail "third.csv, handed to the relaunched program, was not listed"
kill -TERM "$first"
wait "$first"
status=$?
[ "$status" = 0 ] || { echo "FAIL: the relaunched program exited with status $status"; exit 1; }
echo "PASS: a start while the instance is ending, or after it relaunched, reaches the one window"
