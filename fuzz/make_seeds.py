#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into fuzz/seeds/TARGET/.

Workbook seeds come from the workbook fixture generator (tests/fixtures/workbooks/make_workbooks.py,
without its LibreOffice conversions); text, delimited and JSON seeds are written here. Needs what
`scripts/setup fixtures` installs. Run: /usr/bin/python3 fuzz/make_seeds.py
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures", "workbooks"))
import make_workbooks  # noqa: E402


def seeds(target):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    return lambda name: os.path.join(folder, name)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    for target, writers in {
        "xlsx": [("people.xlsx", make_workbooks.write_xlsx), ("dates.xlsx", make_workbooks.write_xlsx_dates),
                 ("first_sheet_empty.xlsx", make_workbooks.write_first_sheet_empty)],
        "xls": [("people.xls", make_workbooks.write_xls), ("dates.xls", make_workbooks.write_xls_dates)],
        "ods": [("people.ods", make_workbooks.write_ods), ("features.ods", make_workbooks.write_ods_features)],
    }.items():
        out = seeds(target)
        for name, writer in writers:
            writer(out(name))

    texts = {
        "comma.csv": "Name,Amount,Note\nAlice,12,\"a, b\"\r\nBob,,\"say \"\"hi\"\"\"\n",
        "semicolon.csv": "a;b;c\n1;2;3\n\n4;\"multi\nline\";6",
        "tab.tsv": "x\ty\n\t\n  \t z \n",
        "cr_only.txt": "h1,h2\r1,2\r\"q\rq\",3",
        "unclosed.csv": "a,\"never closed\nb,c",
    }
    for target in ("text", "delimited"):
        out = seeds(target)
        for name, text in texts.items():
            write(out(name), text.encode("utf-8"))
        write(out("bom_utf8.csv"), b"\xef\xbb\xbf" + "Zoë,€\n1,2\n".encode("utf-8"))
        write(out("utf16le.csv"), b"\xff\xfe" + "a,b\nä,𝄞\n".encode("utf-16-le"))
        write(out("utf16be.csv"), b"\xfe\xff" + "a;b\n1;2\n".encode("utf-16-be"))
        write(out("latin1.csv"), "café,1\n".encode("latin-1"))

    out = seeds("json")
    file_config = {"path": "/tmp/a.xlsx", "sheetIndex": 0, "headerRow": 1, "columnMap": {"A": "B"},
                   "skipEmptyRows": True, "excludedColumns": ["x"]}
    settings = {"outputPath": "/tmp/out.csv", "format": "csv", "includeHeader": True, "deduplicate": False,
                "mergeDirection": "horizontal", "keepUnmatched": True, "selectedUnmatchedColumns": ["n"],
                "renameDuplicates": True, "skipDuplicateColumns": False, "joinColumns": ["id", "id"],
                "joinMatchedOnly": False, "columnOrder": ["a"], "strictColumnOrder": False}
    for name, args in {
        "parse_file.json": {"path": "/tmp/people.csv"},
        "merge.json": {"files": [file_config], "settings": settings},
        "preview.json": {"files": [file_config, dict(file_config, path="/tmp/b.csv")], "settings": settings},
        "preset.json": {"name": "Monthly", "data": {"version": 1, "columns": [1, 2.5, None, "x"]}},
    }.items():
        write(out(name), json.dumps(args).encode("utf-8"))
    write(out("repeated_key.json"), b'{"files": [{"path": "a", "path": "b"}]}')


if __name__ == "__main__":
    main()
