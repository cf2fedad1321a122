#!/usr/bin/env bash
# make_release_fixtures.sh OUT
#
# Everything the updater tests serve and trust, made fresh for each run: a test certificate
# authority and a certificate for 127.0.0.1 signed by it (openssl), two minisign key pairs (the
# trusted one and another), and update archives with their signatures:
#   update-0.1.4.tar.gz        a tree of version 0.1.4 (.minisig prehashed, .legacy.minisig legacy,
#                              .wrong.minisig made with the other key)
#   update-0.1.2.tar.gz        a tree of version 0.1.2, signed with the trusted key
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=Colvane test CA" -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null

minisign -G -W -p trusted.pub -s trusted.key >/dev/null
minisign -G -W -p other.pub -s other.key >/dev/null

# A relocatable install tree whose program prints its version.
make_tree() {
  local version=$1 dir=$2
  mkdir -p "$dir/colvane/bin" "$dir/colvane/share/colvane"
  printf '#!/bin/sh\necho %s\n' "$version" > "$dir/colvane/bin/colvane"
  chmod 755 "$dir/colvane/bin/colvane"
  printf 'version=%s\ntarget=linux-x86_64\n' "$version" > "$dir/colvane/share/colvane/release"
  # Some bulk, so that a download arrives in several pieces.
  head -c 300000 /dev/urandom > "$dir/colvane/share/colvane/data.bin"
}
for version in 0.1.4 0.1.2; do
  make_tree "$version" "tree-$version"
  tar -czf "update-$version.tar.gz" -C "tree-$version" colvane
  minisign -S -s trusted.key -m "update-$version.tar.gz" -t "colvane $version" >/dev/null
done
minisign -S -l -s trusted.key -m update-0.1.4.tar.gz -x update-0.1.4.tar.gz.legacy.minisig -t "colvane 0.1.4" >/dev/null
minisign -S -s other.key -m update-0.1.4.tar.gz -x update-0.1.4.tar.gz.wrong.minisig -t "colvane 0.1.4" >/dev/null
