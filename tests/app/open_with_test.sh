#!/usr/bin/env bash
# open_with_test.sh APP
#
# "Open with Colvane": the application started with a CSV file lists it once the page has loaded;
# a second start with two more files (as a file manager does) hands them to the running window and
# ends at once, and their rows join the list; a third start without files only brings the window
# forward. Runs under a virtual X display with a session bus of its own.
set -uo pipefail

source "$(dirname "$0")/single_instance_lib.sh"
if [ "${1:-}" != "--inside" ]; then
  run_in_session "$0" "$1"
  exit $?
fi

app=$2 home=$3
cd "$home/files" || exit 1
printf 'id,name\n1,Ann\n' > first.csv
printf 'id,name\n2,Bob\n' > second.csv
printf 'id,name\n3,Cy\n' > third.csv
printf 'not a table' > notes.pdf

shot=$home/shot.png
fail() {
  echo "FAIL: $1"
  kill -KILL "$pid" 2>/dev/null
  exit 1
}

# Relative names, as a file manager's start in the files' folder gives them.
"$app" first.csv &
pid=$!
one_row=$(listed_badges 120 51 "$pid") || fail "the application ended before its window listed first.csv"
[ "$one_row" -gt 50 ] || fail "first.csv, given at start, was not listed"
echo "started with first.csv: listed ($one_row badge pixels)"

# A second start with files: they go to the running window, the duplicate and the PDF are dropped.
start=$(date +%s)
timeout 30 "$app" second.csv "$home/files/third.csv" first.csv notes.pdf
status=$?
[ "$status" = 0 ] || fail "the second start ended with status $status"
[ $(( $(date +%s) - start )) -lt 15 ] || fail "the second start did not end at once"
alive "$pid" || fail "the first instance ended"
three_rows=$(listed_badges 60 $(( one_row * 3 )))
[ "$three_rows" -ge $(( one_row * 3 )) ] || fail "the files of the second start were not listed ($three_rows badge pixels, one row: $one_row)"
[ "$three_rows" -lt $(( one_row * 4 )) ] || fail "more rows than three files: $three_rows badge pixels (one row: $one_row)"
echo "second start with second.csv, third.csv, first.csv again, notes.pdf: two rows added"

# A start without files only brings the window forward.
timeout 30 "$app" || fail "the start without files did not end with status 0"
alive "$pid" || fail "the first instance ended"
windows=$(xwininfo -root -tree | awk '$2 == "\"Colvane\":"' | grep -c '1600x600')
[ "$windows" = 1 ] || fail "$windows windows of 1600x600 named Colvane"

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" = 0 ] || { echo "FAIL: the application exited with status $status"; exit 1; }
echo "PASS: files opened with the application join its one window"
