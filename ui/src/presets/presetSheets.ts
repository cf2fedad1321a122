// The sheets a preset lists of each workbook, so that a monthly workbook run is one step: saved by
// name from the rows of the list, and on a run the workbook's rows become those sheets again.
import { normalizePath } from '../intake/intake';
import type { FileEntry, PresetWorkbookSheets } from '../types';
import { normalizeFileName } from './presetDocument';

const WORKBOOK_FORMATS = ['xlsx', 'xls', 'ods'];
const isWorkbook = (file: FileEntry) => file.error === null && WORKBOOK_FORMATS.includes(file.meta.format.toLowerCase());

// One entry per listed workbook whose rows are not just its first sheet, in list order of their
// first rows; nothing when every workbook shows only its first sheet (the run lists it as always).
export function presetWorkbookSheets(valid: FileEntry[]): PresetWorkbookSheets[] | undefined {
  const byPath = new Map<string, FileEntry[]>();
  for (const file of valid.filter(isWorkbook)) {
    const key = normalizePath(file.meta.path);
    byPath.set(key, [...(byPath.get(key) ?? []), file]);
  }
  const entries: PresetWorkbookSheets[] = [];
  for (const rows of byPath.values()) {
    if (rows.length === 1 && rows[0].config.sheetIndex === 0) continue;
    const { meta } = rows[0];
    const listed = new Set(rows.map((row) => row.config.sheetIndex));
    const everySheet = meta.sheets.length > 1 && meta.sheets.every((_, index) => listed.has(index));
    entries.push({
      filename: meta.filename,
      sheets: rows.map((row) => meta.sheets[row.config.sheetIndex] ?? ''),
      ...(everySheet ? { everySheet: true as const } : {}),
    });
  }
  return entries.length > 0 ? entries : undefined;
}

const isStringList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

// The stored member: absent gives an empty list, a malformed one null (the document is skipped).
export function readPresetWorkbookSheets(value: unknown): PresetWorkbookSheets[] | null {
  if (value === undefined) return [];
  if (!Array.isArray(value)) return null;
  const entries: PresetWorkbookSheets[] = [];
  for (const item of value) {
    if (typeof item !== 'object' || item === null) return null;
    const { filename, sheets, everySheet = false } = item as Record<string, unknown>;
    if (typeof filename !== 'string' || !isStringList(sheets) || typeof everySheet !== 'boolean') return null;
    entries.push({ filename, sheets: [...sheets], ...(everySheet ? { everySheet: true as const } : {}) });
  }
  return entries;
}

export const noSuchSheet = (filename: string, sheet: string) =>
  `${filename} has no sheet named "${sheet}": choose its sheets on the Merge tab and save the settings again.`;

// A row of the planned list: a listed row kept as it is, or a sheet of a workbook to probe.
export type PlannedRow = { file: FileEntry } | { path: string; sheetIndex: number; like: FileEntry };

// The list with each saved workbook's rows replaced by its saved sheets, in saved order, where its
// first row was: a sheet already listed keeps its row, another is to be probed. A workbook is the
// first listed one of the saved name not planned yet; a saved name not listed is passed over.
export function planSheetRows(entries: PresetWorkbookSheets[] | undefined, files: FileEntry[]): PlannedRow[] | { message: string } {
  let plan: PlannedRow[] = files.map((file) => ({ file }));
  if (!entries || entries.length === 0) return plan;
  const done = new Set<string>();
  for (const entry of entries) {
    const wanted = normalizeFileName(entry.filename);
    const first = files.find(
      (file) => isWorkbook(file) && !done.has(normalizePath(file.meta.path)) && normalizeFileName(file.meta.filename) === wanted,
    );
    if (!first) continue;
    const key = normalizePath(first.meta.path);
    done.add(key);
    const { sheets } = first.meta;
    let indexes: number[];
    if (entry.everySheet) {
      indexes = sheets.map((_, index) => index);
    } else {
      const missing = entry.sheets.find((sheet) => !sheets.includes(sheet));
      if (missing !== undefined) return { message: noSuchSheet(first.meta.filename, missing) };
      indexes = entry.sheets.map((sheet) => sheets.indexOf(sheet));
    }
    const ofWorkbook = (row: PlannedRow) => 'file' in row && normalizePath(row.file.meta.path) === key;
    const rows: PlannedRow[] = indexes.map((sheetIndex) => {
      const listed = files.find((file) => normalizePath(file.meta.path) === key && file.config.sheetIndex === sheetIndex);
      return listed ? { file: listed } : { path: first.meta.path, sheetIndex, like: first };
    });
    const at = plan.findIndex(ofWorkbook);
    plan = [...plan.slice(0, at).filter((row) => !ofWorkbook(row)), ...rows, ...plan.slice(at).filter((row) => !ofWorkbook(row))];
  }
  return plan;
}
