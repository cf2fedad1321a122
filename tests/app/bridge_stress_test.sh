#!/usr/bin/env bash
# bridge_stress_test.sh APP MODE [ROUNDS [CALLS]]
#
# Runs a test build of the application (COLVANE_TEST_HOOKS) in a virtual display with
# stress/bridge_stress.js injected into its page, and checks that the window stays alive, every
# answer reaches its caller unchanged, and the program ends cleanly (status 0, no sanitizer
# report) when it is closed with calls still running.
#   MODE mixed: ROUNDS page loads (default 9) of CALLS overlapping calls each (default 600), with
#               drops of files, previews and encoding choices meanwhile, every third load cut
#               short by a reload; then the window is closed with 200 calls running.
#   MODE slow:  one call answered after 25 s of silence (by then WebKit has dropped the script
#               context it keeps for messages), with non-Latin text, then one more call; then
#               the program is ended by SIGTERM, as the desktop ends it, with nothing running.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--inside" ]; then
  app=$1 mode=$2 rounds=${3:-9} calls=${4:-600}
  command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed (scripts/setup test)"; exit 77; }
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/data" "$home/config" "$home/files"
  # Files to drop and probe: UTF-8, Windows-1252 (its curly quotes and euro sign are the text
  # that 16-bit strings carry through the page), semicolons, and one large enough to take a while.
  printf 'id,name,city\n1,Ann,Oslo\n2,Bo,Köln\n' > "$home/files/people.csv"
  printf 'id;note\n1;\x93quoted\x94 \x80 5\n2;caf\xe9\n' > "$home/files/windows-1252.csv"
  printf 'id\tscore\n1\t5\n' > "$home/files/scores.tsv"
  python3 -c "
import sys
with open(sys.argv[1], 'w') as out:
    out.write('id,name,amount,city\n')
    for i in range(200000): out.write(f'{i},name {i},{i * 3 % 1000}.5,city {i % 97}\n')
" "$home/files/large.csv"
  files=$(printf '"%s",' "$home"/files/* | sed 's/,$//')
  delay=25000
  { printf 'const STRESS = {"mode": "%s", "rounds": %d, "calls": %d, "delayMs": %d, "files": [%s]};\n' \
      "$mode" "$rounds" "$calls" "$delay" "$files"
    cat "$here/stress/bridge_stress.js"; } > "$home/stress.js"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
  COLVANE_TEST_SCRIPT=$home/stress.js COLVANE_TEST_REPORT=$home/report.txt \
    "$here/with_display.sh" "$0" --inside "$app" "$home" "$mode" "$rounds"
  exit $?
fi

app=$2 home=$3 mode=$4 rounds=$5
report=$home/report.txt
log=$home/app.log
: > "$report"
"$app" > "$log" 2>&1 &
pid=$!

fail() {
  echo "FAIL: $1"
  echo "--- report"; cat "$report"
  echo "--- program output (last lines)"; tail -n 40 "$log"
  kill -KILL "$pid" 2>/dev/null
  exit 1
}

# The whole run is bounded: 10 minutes, or 10 s a round for long runs.
limit=$((rounds * 10 > 600 ? rounds * 10 : 600))
deadline=$((SECONDS + limit))
while ! grep -q '^closing$' "$report"; do
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "the program ended during the run (status $?)"; }
  [ $SECONDS -lt $deadline ] || fail "no end of the run within $limit s"
  sleep 0.5
done
# The mixed run's page closes the window itself; the slow run is ended as the desktop ends it.
[ "$mode" = slow ] && kill -TERM "$pid"
for _ in $(seq 1 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end within 30 s of its close"
wait "$pid"
status=$?

cat "$report"
[ "$status" = 0 ] || fail "the program ended with status $status"
if grep -E 'WRONG' "$report" >/dev/null; then fail "an answer did not reach its caller unchanged"; fi
if grep -E 'AddressSanitizer|LeakSanitizer|runtime error:' "$log" >/dev/null; then
  fail "the sanitizers reported a fault"
fi
case "$mode" in
  mixed)
    grep -q ': ok ' "$report" || fail "no round finished with all its answers"
    grep -q 'reloading with [1-9]' "$report" || fail "no reload happened with calls running" ;;
  slow)
    grep -q '^slow: ok$' "$report" && grep -q '^after: ok$' "$report" || fail "the slow answer did not arrive" ;;
esac
echo "PASS: $(grep -c '^round' "$report") rounds, then the program ended cleanly"
