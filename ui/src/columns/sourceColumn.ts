// The column a vertical merge adds when "Add source file column" is on: each row's file name,
// under "Source file", or "Source file_2", "_3" and so on when a file already uses that name.
import { freeSuffixedName } from './freeName';

export const SOURCE_COLUMN = 'Source file';

// `columns[i]` are the i-th file's columns (excluded ones included) and `excluded[i]` what it
// excludes: an excluded name is removed from the whole result, so it is not free either.
export function sourceColumnName(columns: string[][], excluded: string[][]): string {
  const used = new Set([...columns.flat(), ...excluded.flat()]);
  if (!used.has(SOURCE_COLUMN)) return SOURCE_COLUMN;
  return freeSuffixedName(SOURCE_COLUMN, 2, (candidate) => used.has(candidate));
}
