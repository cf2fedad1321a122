#!/usr/bin/env bash
# no_display_test.sh APP
# Without a display the application cannot run: it says so on standard error and exits with 101.
set -uo pipefail
err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" 2>&1 >/dev/null)
status=$?
expected="fatal: running the application failed: Cannot open display: "
if [ "$status" != 101 ] || [ "$err" != "$expected" ]; then
  echo "FAIL: status $status, standard error: $err"
  exit 1
fi
echo "PASS: exit 101 with: $err"
