#!/usr/bin/env bash
# screenshots.sh [APP] [FOLDER]
#
# Makes the screenshots in docs/screenshots (or FOLDER) from the real window: APP (a test build,
# -DCOLVANE_TEST_HOOKS=ON; default build-asan/colvane) runs in a virtual X display with files made
# the way users get them (CSV files written by Python's csv module with the ID column spelled
# three ways, a pipe-separated TXT, a three-sheet workbook from openpyxl and an ODS sheet from
# LibreOffice when it is installed). A page script drops them on the window through the test
# service; the window is then sized with xdotool to 800x600, 960x700 and 1600x1000 and captured
# with `import`, once in the light and once in the dark appearance (the page's own setting,
# stored in the settings file). Files: SIZE-light.png and SIZE-dark.png, 256 colours.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  app=$(realpath "${1:-$repo/build-asan/colvane}")
  out=$(realpath -m "${2:-$repo/docs/screenshots}")
  for tool in Xvfb xwininfo xdotool import convert /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (scripts/setup test fixtures)"; exit 77; }
  done
  mkdir -p "$out"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  inputs=$work/inputs
  mkdir -p "$inputs"
  /usr/bin/python3 - "$inputs" <<'PY'
import csv, sys, openpyxl
folder = sys.argv[1]
people = [("Ann Lee", "North", 1200), ("Bo Chen", "South", 850), ("Cy Diaz", "East", 430), ("Dee Ford", "West", 990)]
for name, key, extra in [("january.csv", "Customer ID", None), ("february.csv", "customer_id", "Channel"),
                         ("march.csv", "CustomerID", "Discount")]:
    with open(f"{folder}/{name}", "w", newline="") as f:
        w = csv.writer(f)
        w.writerow([key, "Name", "Region", "Amount"] + ([extra] if extra else []))
        for i, (who, region, amount) in enumerate(people):
            w.writerow([1000 + i, who, region, amount] + (["Online" if i % 2 else "5%"] if extra else []))
with open(f"{folder}/returns.txt", "w", newline="") as f:
    w = csv.writer(f, delimiter="|")
    w.writerow(["Customer ID", "Name", "Region", "Amount", "Reason"])
    w.writerow([1002, "Cy Diaz", "East", -430, "Damaged"])
book = openpyxl.Workbook()
for index, (title, rows) in enumerate([
    ("North", [["Customer ID", "Name", "Region", "Amount"], [2001, "Eli Gray", "North", 310]]),
    ("South", [["Customer ID", "Name", "Region", "Amount"], [2002, "Fay Hale", "South", 275]]),
    ("Notes", [["Quarterly figures"], ["Prepared by finance"]]),
]):
    sheet = book.active if index == 0 else book.create_sheet()
    sheet.title = title
    for row in rows:
        sheet.append(row)
book.save(f"{folder}/q1-regions.xlsx")
PY
  # An ODS sheet as LibreOffice writes it, when it is installed.
  if command -v soffice >/dev/null; then
    printf 'Customer ID,Name,Region,Amount\n3001,Gus Ito,West,640\n' > "$work/april.csv"
    timeout 120 soffice --headless -env:UserInstallation=file://$work/lo --convert-to ods --outdir "$inputs" "$work/april.csv" >/dev/null 2>&1
  fi
  paths=$(/usr/bin/python3 -c 'import json, sys, glob; print(json.dumps(sorted(glob.glob(sys.argv[1] + "/*"), key=lambda p: (p.endswith((".txt", ".xlsx", ".ods")), p))))' "$inputs")
  status=0
  for appearance in light dark; do
    home=$work/$appearance
    mkdir -p "$home/data/com.colvane.app" "$home/config"
    printf '{"darkMode": %s}' "$([ "$appearance" = dark ] && echo true || echo false)" > "$home/data/com.colvane.app/colvane-settings.json"
    # Drops the files once the page listens for drops, then leaves one unmatched column out.
    cat > "$home/drop.js" <<JS
(() => {
  if (window.top !== window) return;
  const post = (name, args) => window.webkit.messageHandlers.colvane.postMessage({ id: 'shot-' + name + Date.now(), name, args });
  const until = (check, then) => (check() ? then() : setTimeout(() => until(check, then), 200));
  window.addEventListener('load', () => {
    until(() => document.querySelector('[data-testid="content"]'), () => setTimeout(() => {
      post('test.drop', { paths: $paths });
      // A drop sent before the page listened is lost: send it again (the list keeps each file once).
      setTimeout(() => document.querySelector('[data-testid="file-row"]') || post('test.drop', { paths: $paths }), 4000);
      until(() => document.querySelectorAll('[data-testid="file-row"]').length >= $(/usr/bin/python3 -c 'import json,sys; print(len(json.loads(sys.argv[1])))' "$paths"), () => setTimeout(() => {
        const chip = document.querySelector('[aria-label="Unmatched columns"] button');
        if (chip) chip.click();
        window.__shotReady = true;
        post('test.report', { line: 'ready' });
      }, 500));
    }, 1500));
  });
})();
JS
    HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
      COLVANE_TEST_SCRIPT=$home/drop.js COLVANE_TEST_REPORT=$home/report.txt \
      "$here/with_display.sh" "$0" --inside "$app" "$out" "$home" "$appearance" || status=1
  done
  exit $status
fi

app=$2 out=$3 home=$4 appearance=$5
: > "$home/report.txt"
"$app" > "$home/app.log" 2>&1 &
pid=$!
window=
for _ in $(seq 1 120); do
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the application ended early"; cat "$home/app.log"; exit 1; }
  grep -q ready "$home/report.txt" 2>/dev/null && break
  sleep 0.5
done
grep -q ready "$home/report.txt" || { echo "FAIL: the files did not show ($appearance)"; kill "$pid"; exit 1; }
# GTK also names a hidden 10x10 group leader after the application: take the largest window.
window=$(xwininfo -root -tree | awk '$2 == "\"Colvane\":" {
    match($0, /[0-9]+x[0-9]+\+/); split(substr($0, RSTART, RLENGTH - 1), wh, "x")
    if (wh[1] * wh[2] > best) { best = wh[1] * wh[2]; id = $1 } } END { print id }')
for size in 800x600 960x700 1600x1000; do
  xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  # WebKitGTK shows a scrollbar for a moment after a resize; the shot waits for the steady page.
  sleep 4
  shot=$out/$size-$appearance.png
  import -window "$window" "$home/shot.png"
  convert "$home/shot.png" -colors 256 "PNG8:$shot"
  echo "$shot: $(identify -format '%wx%h' "$shot"), $(($(stat -c %s "$shot") / 1024)) KiB"
done
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
