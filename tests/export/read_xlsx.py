"""Prints what an independent reader (openpyxl) sees in a workbook, as one JSON object:
the sheet names, the stored cells of the first sheet as [row, column, value, type], and whether
any stored cell carries a font, fill or number format other than the default."""
import json
import re
import sys

import openpyxl

# Cell texts escape characters as _xHHHH_ (ECMA-376 ST_Xstring); spreadsheet programs decode
# them, openpyxl leaves inline strings as stored, so decode here as they do.
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def decode(value):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value) if isinstance(value, str) else value


book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
cells = []
styled = False
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        cells.append([cell.row, cell.column, decode(cell.value), cell.data_type])
        if cell.font.b or cell.number_format != "General" or cell.fill.fill_type is not None:
            styled = True
print(json.dumps({"sheets": book.sheetnames, "cells": cells, "styled": styled,
                  "frozen": sheet.freeze_panes, "filter": sheet.auto_filter.ref}))
