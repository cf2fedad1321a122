// Upkeep of the join column chosen for each valid file, run whenever the file list changes.
import type { FileEntry } from '../types';
import { columnsOf } from '../presets/fileColumns';

// The first column of the first file with columns that every file with columns has, when at least
// two files have columns; else none.
export function defaultJoinColumn(valid: FileEntry[]): string {
  const columnLists = valid.map(columnsOf).filter((columns) => columns.length > 0);
  if (columnLists.length < 2) return '';
  const sets = columnLists.map((columns) => new Set(columns));
  return columnLists[0].find((column) => sets.every((set) => set.has(column))) ?? '';
}

// Choices follow positions, not files: each is kept only while the file now at its position has
// that column. A list of another length falls back to the default for every file.
export function keptJoinColumns(joinColumns: string[], valid: FileEntry[]): string[] {
  if (joinColumns.length === valid.length) {
    return joinColumns.map((column, i) => (column !== '' && columnsOf(valid[i]).includes(column) ? column : ''));
  }
  const fallback = defaultJoinColumn(valid);
  return valid.map(() => fallback);
}

// Choosing a join column for the file at `position`: one entry per valid file.
export function withJoinColumn(joinColumns: string[], fileCount: number, position: number, column: string): string[] {
  return Array.from({ length: fileCount }, (_, i) => (i === position ? column : (joinColumns[i] ?? '')));
}

// The merge joins only when the base file has a join column; without it rows are paired by position
// whatever the other files chose, so the hint and the matched-rows option follow that entry alone.
export function joinsOnKey(joinColumns: string[]): boolean {
  return (joinColumns[0] ?? '') !== '';
}

export const LEFT_JOIN_HINT = 'Left join: all rows from file 1 are kept. Matching values from other files are added.';
export const INNER_JOIN_HINT = 'Inner join: only rows with a match in all files are kept.';
export const POSITION_HINT = 'No join selected — rows are placed side by side by position.';

export function joinHint(joinColumns: string[], joinMatchedOnly: boolean): string {
  if (!joinsOnKey(joinColumns)) return POSITION_HINT;
  return joinMatchedOnly ? INNER_JOIN_HINT : LEFT_JOIN_HINT;
}
