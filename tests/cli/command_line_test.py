#!/usr/bin/env python3
"""command_line_test.py COLVANE COLVANE_INVOKE

The program's command line, run as a user runs it:
- `colvane merge` writes, byte for byte, the file that the window's Merge & Save (or the Apply
  tab's quick run) writes: the window's request for each case of the shared table of page
  requests (tests/fixtures/page_requests/cases.json, checked against the page's own code) is run
  through colvane-invoke merge_and_export, in every output format;
- exit statuses and messages for a missing file, an unknown preset, a refused preset, a failed
  merge and a bad flag;
- the progress bar only on a terminal (a pseudo-terminal here), and not with --quiet;
- folders give their input files in name order; the presets subcommands.
"""
import json
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

COLVANE, INVOKE = sys.argv[1], sys.argv[2]
TABLE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "page_requests")
FORMATS = ["xlsx", "csv", "tsv", "txt"]


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="colvane-cli-")
        self.addCleanup(shutil.rmtree, self.home)
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"), HOME=self.home)
        self.env.pop("DISPLAY", None)  # the command line needs no display

    def colvane(self, *args, cwd=TABLE_DIR):
        return subprocess.run([COLVANE, *args], cwd=cwd, env=self.env, capture_output=True, text=True, timeout=120)

    def invoke(self, command, args, cwd=TABLE_DIR):
        done = subprocess.run([INVOKE, command, json.dumps(args)], cwd=cwd, env=self.env, capture_output=True,
                              text=True, timeout=120)
        answer = json.loads(done.stdout)
        self.assertIn("ok", answer, answer)
        return answer["ok"]

    def save_preset(self, doc):
        self.invoke("save_preset_file", {"name": doc["name"], "data": doc})

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_output_equals_the_windows_merge_and_save_in_every_format(self):
        with open(os.path.join(TABLE_DIR, "cases.json"), encoding="utf-8") as f:
            table = json.load(f)
        checked = 0
        for case in table["cases"]:
            if not case.get("disk") or "request" not in case["expect"]:
                continue
            if "preset" in case:
                self.save_preset(case["preset"])
                args = ["--preset", case["preset"]["name"]]
            else:
                args = case["cli"]
            paths = [file["path"] for file in case["files"]]
            for fmt in FORMATS:
                with self.subTest(case=case["name"], format=fmt):
                    cli_out = os.path.join(self.home, f"cli.{fmt}")
                    window_out = os.path.join(self.home, f"window.{fmt}")
                    done = self.colvane("merge", *args, *paths, "-o", cli_out, "--format", fmt)
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    request = json.loads(json.dumps(case["expect"]["request"]))
                    request["settings"].update(outputPath=window_out, format=fmt)
                    self.assertEqual(self.invoke("merge_and_export", request), window_out)
                    self.assertEqual(self.read(cli_out), self.read(window_out))
                    checked += 1
        self.assertGreaterEqual(checked, 4 * 5)

    def test_failures_and_usage_errors(self):
        self.save_preset({"name": "Wide", "direction": "vertical", "keepUnmatched": True, "renameDuplicates": False,
                          "skipDuplicateColumns": True, "format": "csv", "matchedColumnOrder": ["id", "region"],
                          "fileColumns": [], "joinColumns": [], "joinMatchedOnly": False, "fileOrder": [],
                          "savedAt": ""})
        out = os.path.join(self.home, "out.csv")
        cases = [
            (["merge", "missing.csv", "-o", out], 1,
             "colvane: missing.csv: Could not read file: No such file or directory (os error 2)\n"),
            (["merge", "--preset", "Nope", "sales_jan.csv", "-o", out], 2,
             'colvane: no preset named "Nope" (colvane presets list shows the saved ones)\n'),
            (["merge", "--preset", "Wide", "sales_jan.csv", "sales_feb.csv", "-o", out], 1,
             "colvane: Columns do not match\n"),
            (["merge", "--preset", "Wide", "--join", "id", "sales_jan.csv", "-o", out], 2,
             "colvane: --join cannot be used with --preset: the preset holds the merge options\n"),
            (["merge", "--inner", "sales_jan.csv", "-o", out], 2, "colvane: --inner needs --join\n"),
            (["merge", "--join", "id,id,id", "customers.csv", "orders.tsv", "-o", out], 2,
             "colvane: --join names 3 keys for 2 files: give one key for all, or one per file\n"),
            (["merge", "--bogus", "sales_jan.csv", "-o", out], 2,
             "The following argument was not expected: --bogus\nRun with --help for more information.\n"),
            (["merge", "sales_jan.csv"], 2,
             "--output is required\nRun with --help for more information.\n"),
            (["merge", "--header-row", "0", "sales_jan.csv", "-o", out], 2, "colvane: --header-row counts from 1\n"),
            (["merge", "--map", "ID=name", "sales_jan.csv", "sales_mar.csv", "-o", out], 1,
             "colvane: Could not rename the columns of 'sales_mar.csv': 'ID' cannot become 'name', "
             "a column the file already has\n"),
            (["merge", "--map", "ID", "sales_mar.csv", "-o", out], 2,
             'colvane: --map "ID": give OLD=NEW, two column names (write \\= for an = in a name)\n'),
            (["merge", "--map", "=id", "sales_mar.csv", "-o", out], 2,
             'colvane: --map "=id": give OLD=NEW, two column names (write \\= for an = in a name)\n'),
            (["merge", "--map", "ID=id", "--map", "ID=Id", "sales_mar.csv", "-o", out], 2,
             'colvane: --map gives "ID" two names: "id" and "Id"\n'),
            (["merge", "sales_jan.csv", "-o", os.path.join(self.home, "no", "such", "folder", "out.csv")], 1, None),
            (["probe", "missing.csv"], 1,
             "colvane: missing.csv: Could not read file: No such file or directory (os error 2)\n"),
            (["presets", "show", "Nope"], 2,
             'colvane: no preset named "Nope" (colvane presets list shows the saved ones)\n'),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                done = self.colvane(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertEqual(done.stdout, "")
                if message is not None:
                    self.assertEqual(done.stderr, message)
                else:
                    self.assertTrue(done.stderr.startswith("colvane: "), done.stderr)
                self.assertFalse(os.path.exists(out))

    def test_progress_bar_only_on_a_terminal(self):
        out = os.path.join(self.home, "out.xlsx")
        piped = self.colvane("merge", "sales_jan.csv", "sales_feb.csv", "-o", out)
        self.assertEqual((piped.returncode, piped.stdout, piped.stderr), (0, "", ""))

        def on_terminal(*args):
            pid, fd = pty.fork()
            if pid == 0:
                os.chdir(TABLE_DIR)
                os.execve(COLVANE, [COLVANE, "merge", *args, "-o", out], self.env)
            seen = b""
            while True:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
            _, status = os.waitpid(pid, 0)
            self.assertEqual(os.waitstatus_to_exitcode(status), 0, seen)
            return seen.decode()

        self.assertEqual(on_terminal("sales_jan.csv", "sales_feb.csv", "--quiet"), "")
        # A preset run from a terminal, as a user runs the monthly merge: the bar, and the bytes the
        # window's quick run writes.
        with open(os.path.join(TABLE_DIR, "cases.json"), encoding="utf-8") as f:
            case = json.load(f)["cases"][0]
        self.assertEqual(case["preset"]["name"], "Monthly")
        self.save_preset(case["preset"])
        shown = on_terminal("--preset", "Monthly", *[file["path"] for file in case["files"]])
        self.assertIn("\r[", shown)
        self.assertIn("] 100%  Done", shown)
        window_out = os.path.join(self.home, "window.xlsx")
        request = case["expect"]["request"]
        request["settings"]["outputPath"] = window_out
        self.assertEqual(self.invoke("merge_and_export", request), window_out)
        self.assertEqual(self.read(out), self.read(window_out))

    def test_a_named_delimiter_splits_the_text_files(self):
        source = os.path.join(self.home, "mixed.txt")
        with open(source, "w") as f:
            f.write("id;name,full\n1;Ann,Lee\n")
        out = os.path.join(self.home, "out.csv")
        for named in [";", "semicolon"]:
            self.assertEqual(self.colvane("merge", source, "-o", out, "--delimiter", named).returncode, 0)
            self.assertEqual(self.read(out), b'id,"name,full"\n1,"Ann,Lee"\n')
        done = self.colvane("merge", source, "-o", out, "--delimiter", "ab")
        self.assertEqual((done.returncode, done.stderr),
                         (2, 'colvane: unknown delimiter "ab": use comma, semicolon, tab, pipe or one character\n'))

    def test_a_named_encoding_reads_a_file_that_is_not_utf8(self):
        source = os.path.join(self.home, "latin.csv")
        with open(source, "wb") as f:
            f.write(b"id,name\n1,Jos\xe9\n")
        out = os.path.join(self.home, "out.csv")
        self.assertEqual(self.colvane("merge", source, "-o", out).returncode, 1)
        done = self.colvane("merge", source, "-o", out, "--encoding", "latin-1")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.read(out), "id,name\n1,José\n".encode())

    def test_a_preset_lists_its_workbook_sheets_and_reads_with_its_delimiter_and_maps(self):
        # Next month's files: the month workbook (its sheets Jan, Feb, Mar) and a TXT whose header
        # ties commas and pipes, so that only the saved pipe splits it right.
        book = os.path.join(self.home, "months.xlsx")
        subprocess.run([sys.executable, os.path.join(TABLE_DIR, "..", "workbooks", "make_months.py"), book], check=True)
        pipes = os.path.join(self.home, "c.txt")
        with open(pipes, "w") as f:
            f.write("CustomerID|Total,net\n7|70,5\n")
        doc = {"name": "Monthly", "direction": "vertical", "keepUnmatched": True, "renameDuplicates": False,
               "skipDuplicateColumns": True, "format": "csv", "matchedColumnOrder": ["Customer ID", "Total,net"],
               "fileColumns": [], "joinColumns": [], "joinMatchedOnly": False, "savedAt": "", "exactColumns": True,
               "addSourceColumn": True, "fileOrder": ["c.txt", "months.xlsx", "months.xlsx"],
               "fileSettings": [{"filename": "c.txt", "delimiter": "|", "columnMap": {"CustomerID": "Customer ID"}}],
               "workbookSheets": [{"filename": "months.xlsx", "sheets": ["Mar", "Jan"]}]}
        self.save_preset(doc)
        out = os.path.join(self.home, "out.csv")
        done = self.colvane("merge", "--preset", "Monthly", pipes, book, "-o", out)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.read(out).decode().splitlines(), [
            'Customer ID,"Total,net",Total,Source file', '7,"70,5",,c.txt',
            "5,,50,months.xlsx (Mar)", "6,,60,months.xlsx (Mar)", "1,,10,months.xlsx (Jan)", "2,,20,months.xlsx (Jan)"])
        # A saved sheet the new workbook lacks refuses the run and writes nothing.
        doc["workbookSheets"] = [{"filename": "months.xlsx", "sheets": ["Apr"]}]
        self.save_preset(doc)
        os.remove(out)
        done = self.colvane("merge", "--preset", "Monthly", pipes, book, "-o", out)
        self.assertEqual((done.returncode, done.stderr), (1, 'colvane: months.xlsx has no sheet named "Apr": choose its '
                                                             'sheets on the Merge tab and save the settings again.\n'))
        self.assertFalse(os.path.exists(out))

    def test_column_mappings(self):
        out = os.path.join(self.home, "out.csv")
        # Two spellings of the ID become one column; a file without the column is untouched.
        done = self.colvane("merge", "sales_jan.csv", "sales_mar.csv", "customers.csv", "--map", "ID=id", "-o", out)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.read(out), b"id,name,amount\n1,Ann,10\n2,Bob,20\n5,Ed,50\n6,Flo,60\n1,Ann,\n2,Bob,\n3,Cy,\n")
        # Names holding "=" and ",": the first unescaped "=" splits.
        source = os.path.join(self.home, "odd.csv")
        with open(source, "w") as f:
            f.write('"a=b","c,d"\n1,2\n')
        done = self.colvane("merge", source, "--map", "a\\=b=x=y", "--map", "c,d=e\\\\f", "-o", out)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.read(out), b"x=y,e\\f\n1,2\n")
        # With a preset, its own mappings apply and --map adds to them.
        preset = {"name": "Mapped", "direction": "vertical", "keepUnmatched": False, "renameDuplicates": False,
                  "skipDuplicateColumns": True, "format": "csv", "matchedColumnOrder": ["id", "total"],
                  "fileColumns": [], "joinColumns": [], "joinMatchedOnly": False, "fileOrder": [], "savedAt": "",
                  "fileSettings": [{"filename": "sales_mar.csv", "columnMap": {"ID": "id"}}]}
        self.save_preset(preset)
        args = ["merge", "--preset", "Mapped", "sales_jan.csv", "sales_mar.csv", "-o", out]
        done = self.colvane(*args)
        self.assertEqual((done.returncode, done.stderr), (1, "colvane: Columns do not match\n"))
        done = self.colvane(*args, "--map", "amount=total")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.read(out), b"id,total\n1,10\n2,20\n5,50\n6,60\n")

    def test_a_folder_gives_its_input_files_in_name_order(self):
        folder = os.path.join(self.home, "exports")
        os.mkdir(folder)
        for name in ["sales_jan.csv", "sales_feb.csv"]:
            shutil.copy(os.path.join(TABLE_DIR, name), os.path.join(folder, name))
        for name in ["notes.pdf", ".~lock.sales_jan.csv#", ".hidden.csv"]:
            with open(os.path.join(folder, name), "w") as f:
                f.write("x\n")
        from_folder = os.path.join(self.home, "folder.csv")
        named = os.path.join(self.home, "named.csv")
        self.assertEqual(self.colvane("merge", folder, "-o", from_folder).returncode, 0)
        # Name order: feb before jan; the same path named twice counts once.
        self.assertEqual(self.colvane("merge", "sales_feb.csv", "sales_jan.csv", "SALES_FEB.csv", "-o", named,
                                      ).returncode, 0)
        self.assertEqual(self.read(from_folder), self.read(named))
        self.assertTrue(self.read(named).startswith(b"id,name,amount,region\n3,Cy,30,North\n"))
        empty = os.path.join(self.home, "empty")
        os.mkdir(empty)
        done = self.colvane("merge", empty, "-o", named)
        self.assertEqual((done.returncode, done.stderr),
                         (1, f"colvane: {empty}: no xlsx, xls, ods, csv, tsv or txt file in this folder\n"))

    def test_presets_and_probe(self):
        doc = {"name": "Q1/Q2 report", "direction": "vertical", "keepUnmatched": True, "renameDuplicates": False,
               "skipDuplicateColumns": True, "format": "csv", "matchedColumnOrder": [], "fileColumns": [],
               "joinColumns": [], "joinMatchedOnly": False, "fileOrder": [], "savedAt": ""}
        self.save_preset(doc)
        self.save_preset(dict(doc, name="Monthly"))
        self.save_preset({"name": "Broken"})  # not readable by the window: not listed either
        self.assertEqual(self.colvane("presets", "list").stdout, "Monthly\nQ1/Q2 report\n")
        shown = self.colvane("presets", "show", "Q1/Q2 report")
        self.assertEqual(json.loads(shown.stdout), doc)
        self.assertEqual(self.colvane("presets", "path").stdout, os.path.join(self.home, "config", "Colvane") + "\n")

        table = self.colvane("probe", "sales_feb.csv")
        self.assertEqual(table.stdout, "File      sales_feb.csv\nFormat    csv\nSheets    Sheet1\nRows      2\n"
                                       "Columns   4\n  1  id\n  2  name\n  3  amount\n  4  region\n")
        probed = json.loads(self.colvane("probe", "--json", "orders.tsv").stdout)
        self.assertEqual(probed, self.invoke("parse_file", {"path": "orders.tsv"}))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
