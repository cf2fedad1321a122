#!/usr/bin/env bash
# deb_package_test.sh REPO WORK
#
# The release packages from end to end, as a release manager and a user meet them:
#   1. packaging/make-packages makes signed packages of two versions, the project's and the next,
#      with a throwaway minisign key (Debian's minisign, no password), built to look for updates
#      at a loopback HTTPS server with a test certificate authority (build settings only);
#   2. each archive's .minisig verifies with minisign and names its version, file and platform;
#      its latest.json is what the updater reads, and latest.json.minisig verifies over it;
#   3. the update archive holds the install tree, and the Debian package (with its md5sums)
#      installs with apt-get as a user would; dpkg verifies the installed files; the installed
#      program starts through its desktop entry's command in a virtual X display, shows its window
#      and exits cleanly when closed; the package is then removed, and its files are gone (it is
#      installed again at the end when it was installed before);
#   4. a per-user install made from the update archive updates itself to the next version through
#      its real window, after a bad and an interrupted update left it working (update_loop_test.sh).
# The release build stays in WORK/build, so a second run rebuilds only what changed. Needs root
# (apt-get); skipped otherwise.
set -uo pipefail
repo=$1 work=$2

if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: installing a package needs root"
  exit 77
fi
for tool in Xvfb xwininfo xdotool import convert apt-get dpkg-deb lintian rsvg-convert minisign openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup all)"
    exit 77
  fi
done

fail() {
  echo "FAIL: $*"
  exit 1
}

server=
cleanups=()
cleanup() {
  local step
  for step in "${cleanups[@]}"; do eval "$step"; done
}
trap cleanup EXIT

# 1. The loopback update server, its certificate authority and the signing key.
mkdir -p "$work"
fixtures=$work/fixtures feed=$work/feed
rm -rf "$fixtures" "$feed"
"$repo/tests/updater/make_release_fixtures.sh" "$fixtures" || fail "cannot make the test key and certificates"
mkdir -p "$feed/colvane"
python3 "$repo/tests/updater/update_server.py" "$fixtures/server.pem" "$fixtures/server.key" "$feed" > "$work/port" &
server=$!
cleanups+=('kill "$server" 2>/dev/null; wait "$server" 2>/dev/null')
for _ in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the update server did not start"
base=https://127.0.0.1:$port
# The first endpoint is unreachable, so the updater must go on to the second.
settings=(-DCOLVANE_UPDATER_ENDPOINT_1=https://127.0.0.1:1/colvane/latest.json
          "-DCOLVANE_UPDATER_ENDPOINT_2=$base/files/colvane/latest.json"
          "-DCOLVANE_UPDATER_PUBLIC_KEY=$(base64 -w0 "$fixtures/trusted.pub")"
          "-DCOLVANE_UPDATER_CA_FILE=$fixtures/ca.pem")

version=$(sed -n 's/^project(colvane VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
next=${version%.*}.$((${version##*.} + 1))
make_packages() {  # VERSION
  "$repo/packaging/make-packages" --version "$1" --build-dir "$work/build" --out "$work/packages-$1" \
    --secret-key "$fixtures/trusted.key" --base-url "$base/slow/colvane" --notes "Release $1" -- "${settings[@]}" \
    > "$work/make-packages-$1.log" 2>&1 || { cat "$work/make-packages-$1.log"; fail "make-packages --version $1 failed"; }
}
# The current version last, so that the next run starts from its build.
make_packages "$next"
make_packages "$version"
grep -E '^[EW]: ' "$work/make-packages-$version.log"  # lintian's findings, for the record

# 2. Signatures and manifests.
for v in "$version" "$next"; do
  archive=$work/packages-$v/colvane-$v-linux-x86_64.tar.gz
  [ -f "$archive" ] || fail "no update archive for $v"
  minisign -V -q -p "$fixtures/trusted.pub" -m "$archive" || fail "the signature of $archive does not verify"
  grep -qx "trusted comment: colvane version=$v file=$(basename "$archive") platform=linux-x86_64" "$archive.minisig" ||
    fail "$archive.minisig: unexpected trusted comment"
  minisign -V -q -p "$fixtures/trusted.pub" -m "$work/packages-$v/latest.json" ||
    fail "the update feed of $v is not signed with the release key"
  python3 - "$work/packages-$v/latest.json" "$v" "$base/slow/colvane/$(basename "$archive")" "$(base64 -w0 "$archive.minisig")" \
    "$(stat -c %s "$archive")" "$(sha256sum "$archive" | cut -d' ' -f1)" <<'PY' ||
import datetime, json, sys
path, version, url, signature, size, sha256 = sys.argv[1:]
manifest = json.load(open(path))
assert set(manifest) == {"version", "notes", "pub_date", "created", "platforms"}, manifest
assert manifest["version"] == version and manifest["notes"] == "Release " + version, manifest
created = datetime.datetime.strptime(manifest["created"], "%Y-%m-%dT%H:%M:%SZ")
assert abs((datetime.datetime.utcnow() - created).total_seconds()) < 3 * 3600, manifest["created"]
assert manifest["platforms"] == {"linux-x86_64": {"url": url, "file": url.rsplit("/", 1)[1], "size": int(size),
                                                  "sha256": sha256, "signature": signature}}, manifest["platforms"]
PY
    fail "$work/packages-$v/latest.json is not the manifest of $v"
done
echo "signed packages and feeds of $version and $next; minisign verifies all four; the feeds name archive, size, SHA-256 and signature (${SECONDS}s)"

# 3. The update archive's tree and the Debian package.
deb=$(ls "$work/packages-$version"/colvane_*_amd64.deb) || fail "no .deb made"
archive=$work/packages-$version/colvane-$version-linux-x86_64.tar.gz
listing=$(tar -tzf "$archive")
for member in colvane/bin/colvane colvane/share/colvane/release colvane/share/applications/com.colvane.app.desktop \
  colvane/share/icons/hicolor/scalable/apps/com.colvane.app.svg colvane/share/icons/hicolor/48x48/apps/com.colvane.app.png; do
  grep -qx "$member" <<<"$listing" || fail "the update archive has no $member"
done
contents=$(dpkg-deb --contents "$deb")
grep -q ' ./usr/share/colvane/release$' <<<"$contents" && fail "the system package must not carry the per-user release file"
dpkg-deb --info "$deb" md5sums >/dev/null 2>&1 || fail "the package has no md5sums"
depends=$(dpkg-deb --field "$deb" Depends)
grep -q 'libwebkit2gtk-4.1-0' <<<"$depends" || fail "Depends lacks WebKitGTK: $depends"

was_installed=0
dpkg-query -W -f='${Status}' colvane 2>/dev/null | grep -q 'install ok installed' && was_installed=1
[ "$was_installed" = 1 ] ||
  cleanups+=('DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq colvane >/dev/null 2>&1')
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" > "$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install of the package failed"; }
dpkg --verify colvane || fail "dpkg --verify finds installed files that differ from the package's md5sums"

entry=/usr/share/applications/com.colvane.app.desktop
[ -f "$entry" ] || fail "no desktop entry at $entry"
command=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$command" ] || fail "the desktop entry has no Exec line"
[ -f /usr/share/icons/hicolor/scalable/apps/com.colvane.app.svg ] || fail "no SVG icon installed"
[ -f /usr/share/metainfo/com.colvane.app.metainfo.xml ] || fail "no AppStream data installed"

home=$(mktemp -d)
cleanups+=('rm -rf "$home"')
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
  "$repo/tests/app/with_display.sh" "$home/inside.sh" || fail "the installed program did not start and close cleanly"
echo "$(basename "$deb") installed with apt-get; '$command' from the desktop entry opened the Colvane window and exited cleanly (${SECONDS}s)"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq colvane > "$work/apt-remove.log" 2>&1 ||
  { cat "$work/apt-remove.log"; fail "apt-get remove of the package failed"; }
for file in /usr/bin/colvane "$entry" /usr/share/metainfo/com.colvane.app.metainfo.xml; do
  [ ! -e "$file" ] || fail "$file is still there after apt-get remove"
done
if [ "$was_installed" = 1 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null 2>&1 || fail "cannot install the package again"
fi
echo "apt-get remove took the program, desktop entry and AppStream data away (${SECONDS}s)"

# 4. The self-update of a per-user install, offered the next version's own packages.
cp "$work/packages-$next"/colvane-"$next"-linux-x86_64.tar.gz* "$feed/colvane/"
cp "$work/packages-$next/latest.json" "$feed/colvane/latest.json.good"
cp "$work/packages-$next/latest.json.minisig" "$feed/colvane/latest.json.good.minisig"
python3 - "$feed/colvane" "$(base64 -w0 "$archive.minisig")" <<'PY' || fail "cannot make the bad manifests"
import json, sys
folder, other_signature = sys.argv[1:]
good = json.load(open(folder + "/latest.json.good"))
def variant(name, change):
    manifest = json.loads(json.dumps(good))
    change(manifest["platforms"]["linux-x86_64"])
    json.dump(manifest, open(folder + "/latest.json." + name, "w"))
# A real signature by the trusted key, of another file.
variant("bad-signature", lambda p: p.update(signature=other_signature))
# The server announces the whole length and closes the connection halfway.
variant("cut", lambda p: p.update(url=p["url"].replace("/slow/", "/cut/")))
PY
# The release manager signs them as any feed (an attacker with the key could; the package checks
# must still refuse them).
for bad in bad-signature cut; do
  minisign -S -s "$fixtures/trusted.key" -m "$feed/colvane/latest.json.$bad" -t "colvane feed" >/dev/null ||
    fail "cannot sign latest.json.$bad"
done
"$repo/tests/app/update_loop_test.sh" "$archive" "$feed" "$next" "$work/update-loop" || fail "the self-update loop failed"
echo "PASS: packages signed, installed and started; the per-user install updated itself to $next (${SECONDS}s)"
