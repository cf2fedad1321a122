// Column reading shared by the preset and merge modules: the valid files, a file's columns under
// the header-split rule, and the columns earlier files have already given to a horizontal merge.
import { mappedName } from '../columns/columnMap';
import type { FileEntry } from '../types';

export function validFiles(files: FileEntry[]): FileEntry[] {
  return files.filter((file) => file.error === null);
}

// A column list of exactly one name holding tabs is a header line that was not split: read it as
// the tab-separated names.
export function splitHeaderColumns(columns: string[]): string[] {
  if (columns.length === 1 && columns[0].includes('\t')) return columns[0].split('\t').filter((name) => name !== '');
  return columns;
}

// The file's columns as its header gives them.
export function headerColumnsOf(file: FileEntry): string[] {
  return splitHeaderColumns(file.meta.columns);
}

// The file's columns as the merge sees them: renamed by the file's column map.
export function columnsOf(file: FileEntry): string[] {
  const map = file.config.columnMap;
  const header = headerColumnsOf(file);
  return Object.keys(map).length === 0 ? header : header.map((column) => mappedName(map, column));
}

// For each valid file, the columns that earlier valid files give to a horizontal merge (their
// columns less their own exclusions).
export function takenBefore(valid: FileEntry[]): Set<string>[] {
  const taken = new Set<string>();
  return valid.map((file) => {
    const before = new Set(taken);
    const excluded = new Set(file.config.excludedColumns);
    for (const column of columnsOf(file)) if (!excluded.has(column)) taken.add(column);
    return before;
  });
}

// The columns of the first valid file that has any: the matched columns.
export function sharedColumns(valid: FileEntry[]): string[] {
  return valid.map(columnsOf).find((columns) => columns.length > 0) ?? [];
}

// Every column of every valid file once, in order of first occurrence.
export function columnUnion(valid: FileEntry[]): string[] {
  return [...new Set(valid.flatMap(columnsOf))];
}

export function unmatchedColumns(valid: FileEntry[]): string[] {
  const shared = new Set(sharedColumns(valid));
  return columnUnion(valid).filter((column) => !shared.has(column));
}

// The user's order of the matched columns, trimmed to the current ones and completed in the base
// file's order.
export function keptMatchedOrder(order: string[], valid: FileEntry[]): string[] {
  const shared = sharedColumns(valid);
  const sharedSet = new Set(shared);
  const kept = order.filter((column) => sharedSet.has(column));
  const keptSet = new Set(kept);
  return [...kept, ...shared.filter((column) => !keptSet.has(column))];
}
