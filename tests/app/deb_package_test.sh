#!/usr/bin/env bash
# deb_package_test.sh REPO WORK
#
# Makes the release packages with packaging/make-packages (a release build in WORK), checks the
# update archive's tree, installs the Debian package with apt-get as a user would, starts the
# installed program through its desktop entry's command in a virtual X display, waits for its
# window, closes it and expects a clean exit. The package is removed again afterwards unless it
# was installed before. Needs root (apt-get); skipped otherwise.
set -uo pipefail
repo=$1 work=$2

if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: installing a package needs root"
  exit 77
fi
for tool in xvfb-run xwininfo apt-get dpkg-deb lintian rsvg-convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup all)"
    exit 77
  fi
done

fail() {
  echo "FAIL: $*"
  exit 1
}

mkdir -p "$work"
"$repo/packaging/make-packages" --build-dir "$work/build" --out "$work/packages" > "$work/make-packages.log" 2>&1 ||
  { cat "$work/make-packages.log"; fail "make-packages failed"; }
grep -E '^[EW]: ' "$work/make-packages.log"  # lintian's findings, for the record

deb=$(ls "$work"/packages/colvane_*_amd64.deb) || fail "no .deb made"
archive=$(ls "$work"/packages/colvane-*-linux-x86_64.tar.gz) || fail "no update archive made"
listing=$(tar -tzf "$archive")
for member in colvane/bin/colvane colvane/share/colvane/release colvane/share/applications/com.colvane.app.desktop \
  colvane/share/icons/hicolor/scalable/apps/com.colvane.app.svg colvane/share/icons/hicolor/48x48/apps/com.colvane.app.png; do
  grep -qx "$member" <<<"$listing" || fail "the update archive has no $member"
done
contents=$(dpkg-deb --contents "$deb")
grep -q ' ./usr/share/colvane/release$' <<<"$contents" && fail "the system package must not carry the per-user release file"
depends=$(dpkg-deb --field "$deb" Depends)
grep -q 'libwebkit2gtk-4.1-0' <<<"$depends" || fail "Depends lacks WebKitGTK: $depends"

was_installed=0
dpkg-query -W -f='${Status}' colvane 2>/dev/null | grep -q 'install ok installed' && was_installed=1
cleanup() {
  [ "$was_installed" = 1 ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq colvane >/dev/null 2>&1
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install of the package failed"; }

entry=/usr/share/applications/com.colvane.app.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
command=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$command" ] || fail "the desktop entry has no Exec line"
[ -f /usr/share/icons/hicolor/scalable/apps/com.colvane.app.svg ] || fail "no SVG icon installed"
[ -f /usr/share/metainfo/com.colvane.app.metainfo.xml ] || fail "no AppStream data installed"

home=$(mktemp -d)
trap 'rm -rf "$home"; cleanup' EXIT
cat > "$home/inside.sh" <<INSIDE
#!/usr/bin/env bash
cd "$home"
$command &
pid=\$!
for _ in \$(seq 1 120); do
  kill -0 \$pid 2>/dev/null || { wait \$pid; echo "the program ended with status \$? before its window showed"; exit 1; }
  if xwininfo -root -tree 2>/dev/null | grep -q '"Colvane":'; then
    sleep 1
    kill -TERM \$pid
    wait \$pid
    exit \$?
  fi
  sleep 0.5
done
kill -KILL \$pid
echo "no window named Colvane appeared"
exit 1
INSIDE
chmod +x "$home/inside.sh"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$home/inside.sh" || fail "the installed program did not start and close cleanly"
echo "PASS: $(basename "$deb") installed with apt-get; '$command' from the desktop entry opened the Colvane window and exited cleanly"
