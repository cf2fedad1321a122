"""Runs the same merge jobs with Colvane and with the tools a user would otherwise pick.

Every tool reads every value as text. Before a time is reported, each tool's output is checked
against Colvane's: same row count and the same order-insensitive checksum of the rows (a row is
its non-empty (column, value) pairs, so column order and missing-versus-empty do not matter).
A faster wrong answer does not count: it is reported as WRONG, without a ratio.
"""
import argparse
import atexit
import csv
import hashlib
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
BENCH = HERE.parent
# Where GNU time leaves its figures: one file per run of this script, so two runs at once never
# read each other's.
_time_fd, _time_name = tempfile.mkstemp(prefix="colvane-bench-time-", suffix=".txt")
os.close(_time_fd)
TIME_REPORT = Path(_time_name)
atexit.register(TIME_REPORT.unlink, missing_ok=True)
csv.field_size_limit(1 << 30)


# ---------------------------------------------------------------- data

WORDS = ["Alice", "Bob", "Zürich", "Ökonomie", "north", "south", "x", "Lorem ipsum", "data, quoted", 'say "hi"']


def cell(rng, column):
    kind = column % 4
    if kind == 0:
        return str(rng.randrange(1_000_000))
    if kind == 1:
        return f"2024-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}"
    if kind == 2:
        return f"{rng.random() * 1000:.3f}"
    return rng.choice(WORDS) if rng.random() < 0.95 else ""


def write_csv(path, header, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


def generate(data, rows_vertical, rows_join):
    stamp = data / f"generated-{rows_vertical}-{rows_join}"
    if stamp.exists():
        return
    data.mkdir(parents=True, exist_ok=True)
    rng = random.Random(20261215)
    # Ten files of 12 columns: 8 shared by all, 4 drawn from a pool, so the column sets overlap partly.
    shared = [f"c{i:02d}" for i in range(8)]
    pool = [f"p{i:02d}" for i in range(10)]
    for f in range(10):
        header = shared + [pool[(f + k) % len(pool)] for k in range(4)]
        write_csv(data / f"vertical_{f}.csv", header,
                  ([cell(rng, c) for c in range(12)] for _ in range(rows_vertical)))
    # Two files sharing a text key; the right one repeats keys (every repeat the same row, so that
    # "first row per key" has one answer whatever a tool's notion of first) and lacks some.
    keys = [f"K{i:07d}" for i in range(rows_join)]
    rng.shuffle(keys)
    write_csv(data / "join_left.csv", ["key"] + [f"l{i}" for i in range(5)],
              ([k] + [cell(rng, c) for c in range(5)] for k in keys))

    def right_rows():
        for _ in range(rows_join):
            k = keys[rng.randrange(int(rows_join * 0.8))]
            r = random.Random(k)
            yield [k] + [cell(r, c) for c in range(5)]

    write_csv(data / "join_right.csv", ["key"] + [f"r{i}" for i in range(5)], right_rows())
    # The independent writer's workbook of the first vertical file, all cells as text.
    import xlsxwriter
    wb = xlsxwriter.Workbook(str(data / "independent.xlsx"), {"constant_memory": True})
    ws = wb.add_worksheet("Sheet1")
    with open(data / "vertical_0.csv", newline="", encoding="utf-8") as f:
        for r, row in enumerate(csv.reader(f)):
            for c, value in enumerate(row):
                if value:
                    ws.write_string(r, c, value)
    wb.close()
    stamp.touch()


# ---------------------------------------------------------------- checking

def row_digest(pairs):
    h = hashlib.blake2b(digest_size=8)
    for name, value in sorted(pairs):
        h.update(name.encode() + b"\0" + value.encode() + b"\1")
    return int.from_bytes(h.digest(), "little")


def checksum_csv(path):
    total, count = 0, 0
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        header = next(reader, [])
        for row in reader:
            total = (total + row_digest([(header[i], v) for i, v in enumerate(row) if v and i < len(header)])) % (1 << 64)
            count += 1
    return count, total


def checksum_xlsx(path):
    import openpyxl
    wb = openpyxl.load_workbook(path, read_only=True)
    rows = wb.worksheets[0].iter_rows(values_only=True)
    header = [str(v) if v is not None else "" for v in next(rows, [])]
    total, count = 0, 0
    for row in rows:
        pairs = [(header[i], str(v)) for i, v in enumerate(row) if v not in (None, "") and i < len(header)]
        total = (total + row_digest(pairs)) % (1 << 64)
        count += 1
    return count, total


def checksum(path):
    return checksum_xlsx(path) if str(path).endswith(".xlsx") else checksum_csv(path)


def header_width(path):
    """Columns of a result file, for its count of cells (data rows times columns)."""
    if str(path).endswith(".xlsx"):
        import openpyxl
        wb = openpyxl.load_workbook(path, read_only=True)
        return len(next(wb.worksheets[0].iter_rows(values_only=True), ()))
    with open(path, newline="", encoding="utf-8") as f:
        return len(next(csv.reader(f), []))


# ---------------------------------------------------------------- running

def run_once(argv, stdout=None):
    """Wall time, CPU time (user + system) and peak resident memory (bytes) of one run.

    GNU time starts the command and reports its peak: measuring a child of this Python process
    directly would count the forked interpreter's pages too.
    """
    report = TIME_REPORT
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-o", str(report), "-f", "%M %U %S", *argv],
                          stdout=stdout or subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        err = proc.stderr.decode(errors="replace")
        raise RuntimeError(f"{argv[0]} exited {proc.returncode}: {err[-500:]}")
    peak, user, system = report.read_text().split()[-3:]
    return wall, int(peak) * 1024, float(user) + float(system)


def run_for(argv, output=None, shell_out=None):
    if output and Path(output).exists():
        Path(output).unlink()
    if shell_out:
        with open(shell_out, "wb") as f:
            return run_once(argv, stdout=f)
    return run_once(argv)


def measure(argv, runs, output=None, shell_out=None):
    """Median wall, largest peak and median CPU time of `runs` runs."""
    times, peaks, cpus = [], [], []
    for _ in range(runs):
        wall, peak, cpu = run_for(argv, output, shell_out)
        times.append(wall)
        peaks.append(peak)
        cpus.append(cpu)
    return statistics.median(times), max(peaks), statistics.median(cpus)


def alternating_ratios(ours, theirs, runs):
    """The tool's wall time over Colvane's, from runs taken in turn (Colvane, tool, Colvane, ...), so
    that a change of load on a shared machine falls on both alike: median and range of the ratios."""
    ratios = []
    for _ in range(runs):
        colvane_wall = run_for(*ours)[0]
        tool_wall = run_for(*theirs)[0]
        ratios.append(tool_wall / colvane_wall)
    return statistics.median(ratios), min(ratios), max(ratios)


def file_config(path):
    return {"path": str(path), "sheetIndex": 0, "headerRow": 0, "columnMap": {}, "skipEmptyRows": False,
            "excludedColumns": []}


def colvane_job(invoke, inputs, out, fmt, direction="vertical", join=None):
    settings = {"outputPath": str(out), "format": fmt, "includeHeader": True, "deduplicate": False,
                "mergeDirection": direction, "keepUnmatched": True, "selectedUnmatchedColumns": [],
                "renameDuplicates": False, "skipDuplicateColumns": False, "joinColumns": join or [],
                "joinMatchedOnly": False, "columnOrder": [], "strictColumnOrder": False}
    args = json.dumps({"files": [file_config(p) for p in inputs], "settings": settings})
    return [str(invoke), "merge_and_export", args]


def colvane_preview(invoke, inputs, direction="vertical", join=None):
    """The first rows of the preview, without the row total (what the page asks first)."""
    job = json.loads(colvane_job(invoke, inputs, "/dev/null", "csv", direction, join)[2])
    job["countRows"] = False
    return [str(invoke), "preview_merge", json.dumps(job)]


def preview_rows(path):
    """The rows a preview answer shows."""
    answer = json.loads(Path(path).read_text())
    if "ok" not in answer:
        raise RuntimeError(f"preview failed: {answer}")
    return len(answer["ok"]["rows"])


def libreoffice(convert_to, infilter, src, outdir):
    argv = ["soffice", "-env:UserInstallation=file:///tmp/colvane-bench-lo", "--headless", "--norestore",
            "--convert-to", convert_to, "--outdir", str(outdir), str(src)]
    if infilter:
        argv[4:4] = ["--infilter=" + infilter]
    return argv


def scenarios(invoke, data, work):
    node = shutil.which("node")
    py = "/usr/bin/python3"
    vertical = [data / f"vertical_{i}.csv" for i in range(10)]
    left, right = data / "join_left.csv", data / "join_right.csv"
    first = vertical[0]
    text_columns = "/".join(f"{c}/2" for c in range(1, 13))  # LibreOffice: every column as text
    csv_filter = f"CSV:44,34,76,1,{text_columns}"
    ours_xlsx = work / "colvane_written.xlsx"
    s = []

    s.append(("S1 vertical union CSV->CSV", [
        ("colvane", colvane_job(invoke, vertical, work / "s1_colvane.csv", "csv"), work / "s1_colvane.csv", None),
        ("duckdb", [node, HERE / "duckdb_job.mjs", "vertical", work / "s1_duckdb.csv", *vertical], work / "s1_duckdb.csv", None),
        ("polars", [node, HERE / "polars_job.mjs", "vertical", work / "s1_polars.csv", *vertical], work / "s1_polars.csv", None),
        ("polars (streaming)", [node, HERE / "polars_job.mjs", "vertical-streaming", work / "s1_polars_streaming.csv", *vertical],
         work / "s1_polars_streaming.csv", None),
        ("pandas", [py, HERE / "pandas_job.py", "vertical", work / "s1_pandas.csv", *vertical], work / "s1_pandas.csv", None),
        ("miller", ["mlr", "--icsv", "--ocsv", "unsparsify", *vertical], work / "s1_miller.csv", "stdout"),
        ("floor: cat", ["cat", *vertical], work / "s1_cat.csv", "floor"),
    ]))
    s.append(("S2 left join CSV->CSV", [
        ("colvane", colvane_job(invoke, [left, right], work / "s2_colvane.csv", "csv", "horizontal", ["key"]), work / "s2_colvane.csv", None),
        ("duckdb", [node, HERE / "duckdb_job.mjs", "join", work / "s2_duckdb.csv", left, right, "key"], work / "s2_duckdb.csv", None),
        ("polars", [node, HERE / "polars_job.mjs", "join", work / "s2_polars.csv", left, right, "key"], work / "s2_polars.csv", None),
        ("polars (streaming)", [node, HERE / "polars_job.mjs", "join-streaming", work / "s2_polars_streaming.csv", left, right, "key"],
         work / "s2_polars_streaming.csv", None),
        ("pandas", [py, HERE / "pandas_job.py", "join", work / "s2_pandas.csv", left, right, "key"], work / "s2_pandas.csv", None),
        ("floor: cat", ["cat", left, right], work / "s2_cat.csv", "floor"),
    ]))
    # The preview's first rows: only Colvane answers these; the goal is an answer at once.
    s.append(("P1 preview of S1, first rows", [
        ("colvane", colvane_preview(invoke, vertical), work / "p1_colvane.json", "answer"),
    ]))
    s.append(("P2 preview of S2, first rows", [
        ("colvane", colvane_preview(invoke, [left, right], "horizontal", ["key"]), work / "p2_colvane.json", "answer"),
    ]))
    s.append(("S3 CSV->XLSX", [
        ("colvane", colvane_job(invoke, [first], ours_xlsx, "xlsx"), ours_xlsx, None),
        ("pandas", [py, HERE / "pandas_job.py", "to_xlsx", work / "s3_pandas.xlsx", first], work / "s3_pandas.xlsx", None),
        ("pandas (constant memory)", [py, HERE / "pandas_job.py", "to_xlsx_constant_memory", work / "s3_pandas_cm.xlsx", first],
         work / "s3_pandas_cm.xlsx", None),
        ("libreoffice", libreoffice("xlsx", csv_filter, first, work / "lo_s3"), work / "lo_s3" / "vertical_0.xlsx", None),
        ("floor: cat", ["cat", first], work / "s3_cat.csv", "floor"),
    ]))
    for label, book in (("ours", ours_xlsx), ("independent", data / "independent.xlsx")):
        stem = book.stem
        s.append((f"S4 XLSX->CSV ({label} writer)", [
            ("colvane", colvane_job(invoke, [book], work / f"s4_{label}_colvane.csv", "csv"), work / f"s4_{label}_colvane.csv", None),
            ("pandas", [py, HERE / "pandas_job.py", "from_xlsx", work / f"s4_{label}_pandas.csv", book], work / f"s4_{label}_pandas.csv", None),
            ("libreoffice", libreoffice("csv:Text - txt - csv (StarCalc):44,34,76", None, book, work / f"lo_s4_{label}"),
             work / f"lo_s4_{label}" / f"{stem}.csv", None),
            ("floor: unzip -p", ["unzip", "-p", book, "xl/worksheets/sheet1.xml"], work / f"s4_{label}_unzip.xml", "floor"),
        ]))
    ods = data / "independent.ods"
    s.append(("S5 ODS->CSV", [
        ("colvane", colvane_job(invoke, [ods], work / "s5_colvane.csv", "csv"), work / "s5_colvane.csv", None),
        ("libreoffice", libreoffice("csv:Text - txt - csv (StarCalc):44,34,76", None, ods, work / "lo_s5"),
         work / "lo_s5" / "independent.csv", None),
        ("floor: unzip -p", ["unzip", "-p", ods, "content.xml"], work / "s5_unzip.xml", "floor"),
    ]))
    return s


def ensure_ods(data):
    """The independent workbook saved as ODS by LibreOffice, made once."""
    ods = data / "independent.ods"
    if ods.exists():
        return
    subprocess.run(libreoffice("ods", None, data / "independent.xlsx", data), check=True, capture_output=True)


def human_bytes(n):
    return f"{n / (1 << 20):.0f} MiB"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--invoke", required=True)
    ap.add_argument("--data", default="/tmp/colvane-bench")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--rows-vertical", type=int, default=200_000)
    ap.add_argument("--rows-join", type=int, default=1_000_000)
    ap.add_argument("--only", default="", help="run only scenarios whose name starts with one of these (comma-separated)")
    ap.add_argument("--tools", default="",
                    help="run only these tools (comma-separated, e.g. colvane,duckdb,polars,cat); "
                         "for large row counts where the slow peers would run for hours or exhaust memory")
    ap.add_argument("--results", default=str(BENCH / "results" / "latest.md"))
    a = ap.parse_args()

    data = Path(a.data)
    work = data / "out"
    work.mkdir(parents=True, exist_ok=True)
    print(f"generating data in {data} ...", flush=True)
    generate(data, a.rows_vertical, a.rows_join)

    prefixes = [p for p in a.only.split(",") if p]
    wanted_tools = {t for t in a.tools.split(",") if t}
    wanted_tools.add("colvane")  # every other tool is measured against it
    load_before = os.getloadavg()
    lines = ["| scenario | tool | median wall | median CPU | cells/s | peak memory | time vs colvane (range) | result |",
             "|---|---|---|---|---|---|---|---|"]
    for name, tools in scenarios(Path(a.invoke).resolve(), data, work):
        if prefixes and not any(name.startswith(p) for p in prefixes):
            continue
        print(f"== {name}", flush=True)
        if name.startswith("S5"):
            ensure_ods(data)
        # What the scenarios before wrote is flushed to disk now, not while this one is timed.
        os.sync()
        reference = None
        colvane_run = None
        cells = 0  # of the result table: Colvane's data rows times its columns
        for tool, argv, output, mode in tools:
            if wanted_tools and tool.removeprefix("floor: ").split(" ")[0] not in wanted_tools:
                continue
            argv = [str(x) for x in argv]
            try:
                stdout_file = output if mode in ("stdout", "floor", "answer") else None
                wall, peak, cpu = measure(argv, a.runs, output=output, shell_out=stdout_file)
                ratios = None
                if tool == "colvane":
                    colvane_run = (argv, output, stdout_file)
                elif colvane_run:
                    ratios = alternating_ratios(colvane_run, (argv, output, stdout_file), a.runs)
            except Exception as e:  # a tool that fails is reported, the others still run
                print(f"   {tool}: FAILED {e}", flush=True)
                lines.append(f"| {name} | {tool} | – | – | – | – | – | failed: {str(e).splitlines()[0][:80]} |")
                continue
            verdict = "floor"
            if mode != "floor" and not Path(output).exists():
                print(f"   {tool}: FAILED: no output at {output}", flush=True)
                lines.append(f"| {name} | {tool} | – | – | – | – | – | failed: no output |")
                continue
            if mode == "answer":
                verdict = f"{preview_rows(output)} rows shown"
            elif mode != "floor":
                found = checksum(output)
                if tool == "colvane":
                    reference = found
                    cells = found[0] * header_width(output)
                    verdict = f"{found[0]} rows"
                else:
                    verdict = "agrees" if found == reference else f"WRONG ({found[0]} rows)"
            ratio = "–"
            if tool == "colvane":
                ratio = "1.00x"
            elif ratios and not verdict.startswith("WRONG"):
                ratio = f"{ratios[0]:.2f}x ({ratios[1]:.2f}–{ratios[2]:.2f})"
            rate = f"{cells / wall / 1e6:.2f}M" if cells and mode not in ("floor", "answer") and not verdict.startswith("WRONG") else "–"
            print(f"   {tool:26} {wall:8.3f} s  {cpu:7.3f} s CPU  {rate:>7}  {human_bytes(peak):>9}  {ratio:>18}  {verdict}", flush=True)
            lines.append(f"| {name} | {tool} | {wall:.3f} s | {cpu:.3f} s | {rate} | {human_bytes(peak)} | {ratio} | {verdict} |")

    load_after = os.getloadavg()
    report = "\n".join([
        "# Colvane against peer tools",
        "",
        f"Median of {a.runs} runs; peak memory is the largest resident set of any run; CPU is user plus system",
        "time. 'time vs colvane' is the tool's wall time divided by Colvane's in runs taken in turn (Colvane,",
        f"the tool, Colvane, ...; {a.runs} pairs), as the median and range of the ratios (above 1: Colvane is",
        "faster). 'cells/s' is the result table's data",
        "cells (rows times columns) per second of wall time, the whole job included. Generated by bench/run.",
        f"Rows: {a.rows_vertical} per vertical file, {a.rows_join} per join file. Machine: {os.cpu_count()} cores,",
        f"load average (1 min) {load_before[0]:.2f} before and {load_after[0]:.2f} after the run.",
        "",
        "S3 and S4 have no DuckDB or polars rows: DuckDB reads and writes XLSX only through its excel",
        "extension, which its npm package does not carry (it must be installed from DuckDB's extension",
        "repository, out of reach here), and the Node.js build of polars has no XLSX reader or writer.",
        "S5 reads the S4 independent workbook saved as ODS by LibreOffice (Colvane and LibreOffice only).",
        "P1 and P2 time the first rows of the preview of S1 and S2 (`preview_merge` without the row total,",
        "what the page asks first); only Colvane has a preview.",
        "",
        *lines,
        "",
    ])
    Path(a.results).parent.mkdir(parents=True, exist_ok=True)
    Path(a.results).write_text(report)
    print(report)


if __name__ == "__main__":
    sys.exit(main())
