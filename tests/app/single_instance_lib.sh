# Shared by the single-instance tests (open_with_test.sh, ending_instance_test.sh), sourced.

# Runs SCRIPT --inside APP HOME under a virtual X display with a session bus of its own, in a
# fresh home with the dark appearance stored; answers the script's status (77: a tool is missing).
run_in_session() {
  local script=$1 app=$2 tool home status
  for tool in Xvfb xwininfo import convert dbus-run-session; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is not installed (scripts/setup test)"
      return 77
    fi
  done
  home=$(mktemp -d)
  mkdir -p "$home/data/com.colvane.app" "$home/config" "$home/files"
  printf '{\n  "darkMode": true\n}' > "$home/data/com.colvane.app/colvane-settings.json"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    "$(dirname "$script")/with_display.sh" dbus-run-session -- "$script" --inside "$app" "$home"
  status=$?
  rm -rf "$home"
  return $status
}

# The CSV badge of a listed file is the only #DDEEFF on the page: its pixels in the screenshot
# $shot count the CSV rows.
badge_pixels() { convert "$shot" -fill black +opaque '#DDEEFF' -fill white -opaque '#DDEEFF' -format '%[fx:int(mean*w*h)]' info:; }

# Looks at the shown window every half second, up to TRIES times, until its CSV badges count at
# least AT_LEAST pixels, and prints the last count. With a PID, fails (printing the count so far)
# as soon as that process is no longer running.
listed_badges() {
  local tries=$1 at_least=$2 pid=${3:-} count=0 window
  for _ in $(seq 1 "$tries"); do
    if [ -n "$pid" ] && ! alive "$pid"; then
      echo "$count"
      return 1
    fi
    window=$(find_window)
    if [ -n "$window" ] && timeout 20 import -window "$window" "$shot" 2>/dev/null; then
      count=$(badge_pixels)
      [ "$count" -ge "$at_least" ] && break
    fi
    sleep 0.5
  done
  echo "$count"
}

# The largest window named Colvane that is shown (the closed window of an instance that is ending
# stays known to the server, unmapped).
find_window() {
  local id info area best=0 found=
  for id in $(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Colvane\":" { print $1 }'); do
    info=$(xwininfo -id "$id" 2>/dev/null) || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    area=$(( $(awk '/Width:/ { print $2 }' <<<"$info") * $(awk '/Height:/ { print $2 }' <<<"$info") ))
    [ "$area" -gt "$best" ] && best=$area found=$id
  done
  echo "$found"
}

# Running, and not a process that ended and waits to be reaped.
alive() { [ -r "/proc/$1/status" ] && ! grep -q '^State:.*zombie' "/proc/$1/status"; }
