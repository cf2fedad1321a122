#!/usr/bin/python3
"""make_hostile_archives.py TREE OUT

Writes OUT/evil-NAME.tar.gz: the install tree TREE (a folder holding `colvane`) with one entry
added or changed that an update must never unpack. OUT/outside is the folder the entries aim at.
"""
import io
import os
import sys
import tarfile

tree, out = sys.argv[1:3]
outside = os.path.join(os.path.abspath(out), "outside")
os.makedirs(os.path.join(outside, "bin"), exist_ok=True)
with open(os.path.join(outside, "bin", "colvane"), "w") as f:
    f.write("#!/bin/sh\necho outside\n")
os.chmod(os.path.join(outside, "bin", "colvane"), 0o755)
os.makedirs(os.path.join(outside, "share", "colvane"), exist_ok=True)
with open(os.path.join(outside, "share", "colvane", "release"), "w") as f:
    f.write("version=0.1.4\ntarget=linux-x86_64\n")


def entry(name, kind=tarfile.REGTYPE, link="", data=b""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    info.mode = 0o755
    return info, io.BytesIO(data) if kind == tarfile.REGTYPE else None


def archive(name, before=(), after=(), whole_tree=True):
    with tarfile.open(os.path.join(out, f"evil-{name}.tar.gz"), "w:gz") as tar:
        for info, data in before:
            tar.addfile(info, data)
        if whole_tree:
            tar.add(os.path.join(tree, "colvane"), arcname="colvane")
        for info, data in after:
            tar.addfile(info, data)


# A `..` entry that lands beside the install.
archive("dotdot", after=[entry("colvane/../escaped", data=b"x")])
# An absolute path (tar would strip the "/" and unpack it inside).
# (Its name is long, so that it is written in a pax header.)
archive("absolute", after=[entry(outside + "/" + "a" * 100, data=b"x")])
# The top folder itself a link to a tree elsewhere: the relaunch would run that tree's program.
archive("top-symlink", before=[entry("colvane", tarfile.SYMTYPE, outside)], whole_tree=False)
# A link out of the tree, then a file written through it.
archive("through-symlink", after=[entry("colvane/share/up", tarfile.SYMTYPE, "../../.."),
                                  entry("colvane/share/up/through", data=b"x")])
# A link that stays inside, with a file under it (tar would write through it).
archive("under-symlink", after=[entry("colvane/share/docs", tarfile.SYMTYPE, "colvane"),
                                entry("colvane/share/docs/extra", data=b"x")])
# A hard link to a file outside.
archive("hardlink", after=[entry("colvane/share/passwd", tarfile.LNKTYPE, "/etc/passwd")])
# A named pipe.
archive("fifo", after=[entry("colvane/share/pipe", tarfile.FIFOTYPE)])
