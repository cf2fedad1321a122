// A workbook listed more than once, one row per sheet: a row is known by its path and its sheet,
// and "Add the other sheets" lists every sheet that no row shows yet, each as its own row.
import type { FileEntry } from '../types';
import { normalizePath } from './intake';

export function rowKey(file: FileEntry): string {
  return `${normalizePath(file.meta.path)}#${file.config.sheetIndex}`;
}

const samePath = (a: FileEntry, b: FileEntry) => normalizePath(a.meta.path) === normalizePath(b.meta.path);

// The sheets of the row's workbook that no row of the same path shows, in workbook order.
export function otherSheets(files: FileEntry[], index: number): number[] {
  const file = files[index];
  if (!file || file.error !== null || file.meta.sheets.length < 2) return [];
  const listed = new Set(files.filter((other) => samePath(other, file)).map((other) => other.config.sheetIndex));
  return file.meta.sheets.map((_, sheet) => sheet).filter((sheet) => !listed.has(sheet));
}

// The sheets a row may switch to: its own and those no other row of its workbook shows.
export function sheetChoicesOf(files: FileEntry[], index: number): number[] {
  const file = files[index];
  const others = new Set(
    files.filter((other, i) => i !== index && samePath(other, file)).map((other) => other.config.sheetIndex),
  );
  return file.meta.sheets.map((_, sheet) => sheet).filter((sheet) => !others.has(sheet));
}

// The list with the new sheet rows placed after the last row of their workbook; rows whose path
// and sheet are listed meanwhile are left out.
export function withSheetRows(files: FileEntry[], path: string, rows: FileEntry[]): FileEntry[] {
  const listed = new Set(files.map(rowKey));
  const added = rows.filter((row) => !listed.has(rowKey(row)));
  if (added.length === 0) return files;
  const key = normalizePath(path);
  const last = files.map((file) => normalizePath(file.meta.path)).lastIndexOf(key);
  const at = last < 0 ? files.length : last + 1;
  return [...files.slice(0, at), ...added, ...files.slice(at)];
}
