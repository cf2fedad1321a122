// Choosing another sheet (or header row) of a listed file: which files offer the choice, and how
// the new probe's answer replaces the row. A failed probe keeps the row as it was, with the message.
import type { FileEntry, ParsedFileMeta, TextEncodingName } from '../types';
import { mappedName } from '../columns/columnMap';
import { normalizePath, type ProbeOutcome } from './intake';

export interface SheetChoice {
  sheetIndex: number;
  headerRow: number;
  // Text files: the encoding to read in; absent, by byte-order mark or else UTF-8.
  encoding?: TextEncodingName;
  // Text files: the field separator to split at; absent, detected.
  delimiter?: string;
}

// The sheet names a row offers: only a valid workbook with more than one sheet.
export function sheetOptions(file: FileEntry): string[] {
  return file.error === null && file.meta.sheets.length > 1 ? file.meta.sheets : [];
}

// The probe's arguments for `choice` of the file at `path`.
export function probeSheetArgs(path: string, choice: SheetChoice) {
  return {
    path,
    sheetIndex: choice.sheetIndex,
    headerRow: choice.headerRow,
    ...(choice.encoding !== undefined ? { encoding: choice.encoding } : {}),
    ...(choice.delimiter !== undefined ? { delimiter: choice.delimiter } : {}),
  };
}

// The first rows of the row's sheet as the file holds them (header row 0: the header and the
// preview rows), for choosing the header row; kept from the last probe at row 0 of that sheet.
export function firstRowsOf(file: FileEntry): string[][] {
  if (file.error !== null) return [];
  if (file.config.headerRow === 0) return file.meta.columns.length > 0 ? [file.meta.columns, ...file.meta.previewRows] : [];
  return file.firstRows ?? [];
}

// One line of the header choice: "Row N: a | b | c", cut short with "…" so that the closed
// choice (17rem wide) shows it whole rather than clipped inside a letter.
const ROW_LABEL_TEXT = 26;
export function rowLabel(row: string[], index: number): string {
  const text = row.join(' | ');
  return `Row ${index + 1}: ${text.length > ROW_LABEL_TEXT ? `${text.slice(0, ROW_LABEL_TEXT - 1)}…` : text}`;
}

// The header choice's entries: the first rows to click, and the chosen row when it lies below them.
export function headerRowOptions(firstRows: string[][], headerRow: number): { value: string; text: string }[] {
  const options = firstRows.map((row, at) => ({ value: String(at), text: rowLabel(row, at) }));
  if (headerRow >= firstRows.length) options.push({ value: String(headerRow), text: `Row ${headerRow + 1}` });
  return options;
}

// The header choice as one control: the first rows, the chosen row when it lies below them, and
// "Other row…", which opens a number field for any row. The number field shows while "Other row…"
// is chosen and while the header row lies below the rows offered, so that the number can be read.
export const OTHER_ROW = 'other';
export function headerRowChoice(firstRows: string[][], headerRow: number, typing: boolean) {
  return {
    options: [...headerRowOptions(firstRows, headerRow), { value: OTHER_ROW, text: 'Other row…' }],
    value: typing ? OTHER_ROW : String(headerRow),
    showsNumber: typing || headerRow >= firstRows.length,
  };
}

// The header row (from 0) that the number typed in names, or null when it names none or the same.
export function typedHeaderRow(text: string, headerRow: number): number | null {
  const row = Number(text.trim());
  return text.trim() !== '' && Number.isInteger(row) && row >= 1 && row - 1 !== headerRow ? row - 1 : null;
}

function replaced(file: FileEntry, choice: SheetChoice, meta: ParsedFileMeta): FileEntry {
  // Exclusions name columns as the merge sees them: through the file's column map.
  const columns = new Set(meta.columns.map((column) => mappedName(file.config.columnMap, column)));
  const { encoding: _earlier, delimiter: _earlierDelimiter, ...rest } = file.config;
  const config = {
    ...rest,
    sheetIndex: choice.sheetIndex,
    headerRow: choice.headerRow,
    // Exclusions of columns the new header no longer has would mean nothing.
    excludedColumns: file.config.excludedColumns.filter((column) => columns.has(column)),
    ...(choice.encoding !== undefined ? { encoding: choice.encoding } : {}),
    ...(choice.delimiter !== undefined ? { delimiter: choice.delimiter } : {}),
  };
  // Rows read in another encoding, or split otherwise, are other rows.
  const sameSheet =
    choice.sheetIndex === file.config.sheetIndex &&
    choice.encoding === file.config.encoding &&
    choice.delimiter === file.config.delimiter;
  const firstRows = choice.headerRow === 0 ? undefined : sameSheet ? firstRowsOf(file) : [];
  return firstRows === undefined ? { meta, config, error: null } : { meta, config, error: null, firstRows };
}

// The list after the probe of `choice` answered for the file at `path` (unchanged when the file
// was removed meanwhile).
// A workbook listed with several sheets names the row by `sheetIndex`, the sheet it showed.
export function withReprobed(
  files: FileEntry[],
  path: string,
  choice: SheetChoice,
  outcome: ProbeOutcome,
  sheetIndex?: number,
): FileEntry[] {
  const key = normalizePath(path);
  const index = files.findIndex(
    (file) => normalizePath(file.meta.path) === key && (sheetIndex === undefined || file.config.sheetIndex === sheetIndex),
  );
  if (index < 0) return files;
  const file = files[index];
  const next = 'error' in outcome ? { ...file, reprobeError: outcome.error } : replaced(file, choice, outcome.meta);
  return files.map((entry, i) => (i === index ? next : entry));
}
