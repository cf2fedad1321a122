#!/usr/bin/env bash
# make_release_fixtures.sh OUT
#
# Everything the updater tests serve and trust, made fresh for each run: a test certificate
# authority and a certificate for 127.0.0.1 signed by it (openssl), another authority that signed
# nothing the server uses, two minisign key pairs (the trusted one and another), and update
# archives with their signatures, each signed with the trusted comment a release carries
# ("colvane version=V file=F platform=linux-x86_64"):
#   update-0.1.4.tar.gz        a tree of version 0.1.4 with a symbolic link inside it and a path
#                              longer than 100 bytes (.minisig prehashed, .legacy.minisig legacy,
#                              .wrong.minisig made with the other key, .v015.minisig with the
#                              comment of a version 0.1.5)
#   update-0.1.2.tar.gz        a tree of version 0.1.2, signed as itself and (.mislabelled.minisig)
#                              as if it were update-0.1.4.tar.gz
#   evil-NAME.tar.gz           trees of version 0.1.4 with one entry that must never be unpacked
#                              (make_hostile_archives.py), signed as version 0.1.4
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"

authority() {  # NAME
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=Colvane test CA $1" -keyout "$1.key" -out "$1.pem" 2>/dev/null
}
authority ca
authority other-ca
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -subj "/CN=127.0.0.1" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null

minisign -G -W -p trusted.pub -s trusted.key >/dev/null
minisign -G -W -p other.pub -s other.key >/dev/null

comment() {  # VERSION FILE
  printf 'colvane version=%s file=%s platform=linux-x86_64' "$1" "$2"
}
sign() {  # FILE VERSION [MINISIGN-OPTIONS...]
  local file=$1 version=$2
  shift 2
  minisign -S -s trusted.key -m "$file" -t "$(comment "$version" "$file")" "$@" >/dev/null
}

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
done
# What a release may hold besides files and folders: a link inside the tree, and a long path
# (GNU tar writes its name in a header of its own).
ln -s ../colvane/data.bin tree-0.1.4/colvane/share/colvane/data-link
long=tree-0.1.4/colvane/share/colvane/$(printf 'a%.0s' $(seq 1 60))/$(printf 'b%.0s' $(seq 1 60))
mkdir -p "$(dirname "$long")"
echo long > "$long"
for version in 0.1.4 0.1.2; do
  tar --format=gnu -czf "update-$version.tar.gz" -C "tree-$version" colvane
  sign "update-$version.tar.gz" "$version"
done
sign update-0.1.4.tar.gz 0.1.4 -l -x update-0.1.4.tar.gz.legacy.minisig
minisign -S -s other.key -m update-0.1.4.tar.gz -x update-0.1.4.tar.gz.wrong.minisig \
  -t "$(comment 0.1.4 update-0.1.4.tar.gz)" >/dev/null
minisign -S -s trusted.key -m update-0.1.2.tar.gz -x update-0.1.2.tar.gz.mislabelled.minisig \
  -t "$(comment 0.1.4 update-0.1.2.tar.gz)" >/dev/null
minisign -S -s trusted.key -m update-0.1.4.tar.gz -x update-0.1.4.tar.gz.v015.minisig \
  -t "$(comment 0.1.5 update-0.1.4.tar.gz)" >/dev/null

python3 "$here/make_hostile_archives.py" tree-0.1.4 "$out"
for archive in evil-*.tar.gz; do
  sign "$archive" 0.1.4
done
