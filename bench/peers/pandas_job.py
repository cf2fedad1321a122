"""pandas doing the benchmark's jobs, every value read as text.

usage: pandas_job.py vertical OUT IN... | join OUT LEFT RIGHT KEY | to_xlsx[_constant_memory] OUT IN | from_xlsx OUT IN
"""
import sys

import pandas as pd


def read_csv(path):
    # dtype=str and no NA guessing: every cell stays the text it was.
    return pd.read_csv(path, dtype=str, keep_default_na=False, na_values=[])


def main():
    job, out, *rest = sys.argv[1:]
    if job == "vertical":
        pd.concat([read_csv(p) for p in rest], ignore_index=True, sort=False).to_csv(out, index=False)
    elif job == "join":
        left, right, key = rest
        first = read_csv(right).drop_duplicates(subset=key, keep="first")
        read_csv(left).merge(first, on=key, how="left").to_csv(out, index=False)
    elif job in ("to_xlsx", "to_xlsx_constant_memory"):
        # pandas writes a frame column by column; xlsxwriter's constant-memory mode only takes rows
        # in order, so in that mode every column but the first is lost. Both forms are measured.
        options = {"constant_memory": job == "to_xlsx_constant_memory"}
        with pd.ExcelWriter(out, engine="xlsxwriter", engine_kwargs={"options": options}) as w:
            read_csv(rest[0]).to_excel(w, index=False)
    elif job == "from_xlsx":
        pd.read_excel(rest[0], dtype=str, engine="openpyxl", keep_default_na=False, na_values=[]).to_csv(out, index=False)
    else:
        sys.exit(f"unknown job {job}")


if __name__ == "__main__":
    main()
