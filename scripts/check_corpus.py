#!/usr/bin/python3
"""Probes every file of a corpus folder with colvane-invoke and compares each answer with the
folder's expected.json. Prints one line per file that differs and a summary; exits 1 on any miss.

Usage: scripts/check_corpus.py CORPUS_DIR [COLVANE_INVOKE] [NAME_FILTER]

expected.json holds {"files": {NAME: {"expect": "ok"|"error"|"either", "ok": {...},
"error": TEXT, "errorPattern": REGEX, "maxSeconds": N}}}. Members of "ok" must match (the text
"*" matches any one text); members left out are not decided; filename and path are always checked.
"""
import json
import os
import re
import subprocess
import sys
import time


def matches(expected, actual):
    if expected == "*":
        return isinstance(actual, str)
    if isinstance(expected, list):
        return (isinstance(actual, list) and len(expected) == len(actual)
                and all(matches(e, a) for e, a in zip(expected, actual)))
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(k in actual and matches(v, actual[k])
                                                for k, v in expected.items())
    return expected == actual


def first_difference(expected, actual, where="ok"):
    if isinstance(expected, dict) and isinstance(actual, dict):
        for key, value in expected.items():
            if key not in actual:
                return f"{where}.{key} missing"
            if not matches(value, actual[key]):
                return first_difference(value, actual[key], f"{where}.{key}")
    if isinstance(expected, list) and isinstance(actual, list) and len(expected) == len(actual):
        for i, (e, a) in enumerate(zip(expected, actual)):
            if not matches(e, a):
                return first_difference(e, a, f"{where}[{i}]")
    return f"{where}: expected {json.dumps(expected)[:200]}, got {json.dumps(actual)[:200]}"


def check(path, spec, invoke):
    started = time.monotonic()
    limit = spec.get("maxSeconds", 60)
    try:
        run = subprocess.run([invoke, "parse_file", json.dumps({"path": path})],
                             capture_output=True, text=True, timeout=max(limit * 3, 30))
    except subprocess.TimeoutExpired:
        return "timed out"
    seconds = time.monotonic() - started
    if run.returncode not in (0, 1):
        return f"exit status {run.returncode}: {run.stderr.strip()[-300:]}"
    answer = json.loads(run.stdout)
    if "maxSeconds" in spec and seconds > spec["maxSeconds"]:
        return f"took {seconds:.1f} s, more than {spec['maxSeconds']} s"
    expect = spec["expect"]
    if "ok" in answer and expect in ("ok", "either"):
        wanted = dict(spec.get("ok", {}))
        wanted["path"] = path
        wanted["filename"] = os.path.basename(path)
        return None if matches(wanted, answer["ok"]) else first_difference(wanted, answer["ok"])
    if "error" in answer and expect in ("error", "either"):
        if "error" in spec:
            return None if answer["error"] == spec["error"] else f"error {answer['error']!r}"
        pattern = spec.get("errorPattern", "")
        return None if re.search(pattern, answer["error"]) else f"error {answer['error']!r}"
    return f"expected {expect}, got {run.stdout.strip()[:300]}"


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    corpus = os.path.abspath(sys.argv[1])
    invoke = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "..", "build-asan", "colvane-invoke")
    only = sys.argv[3] if len(sys.argv) > 3 else ""
    with open(os.path.join(corpus, "expected.json"), encoding="utf-8") as f:
        files = json.load(f)["files"]
    misses = 0
    checked = 0
    for name, spec in sorted(files.items()):
        if only not in name:
            continue
        checked += 1
        problem = check(os.path.join(corpus, name), spec, invoke)
        if problem:
            misses += 1
            print(f"MISS {name}: {problem}")
    print(f"{checked - misses} of {checked} files answer as expected")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
