// Column exclusions, held per file in `config.excludedColumns`. File indexes count valid files
// only, in list order; failed files keep their entries untouched except where every listed file
// is meant.
import { columnsOf, validFiles } from '../presets/fileColumns';
import type { FileEntry } from '../types';

const withExcluded = (file: FileEntry, excludedColumns: string[]): FileEntry => ({
  ...file,
  config: { ...file.config, excludedColumns },
});

// In a vertical merge a column counts as excluded when any valid file excludes it.
export function verticalExclusions(files: FileEntry[]): Set<string> {
  return new Set(validFiles(files).flatMap((file) => file.config.excludedColumns));
}

export function anyExclusion(files: FileEntry[]): boolean {
  return validFiles(files).some((file) => file.config.excludedColumns.length > 0);
}

// Excluded anywhere: included again everywhere. Otherwise excluded from every listed file, also
// from files that lack it, so that no file brings it back.
export function toggleVerticalExclusion(files: FileEntry[], column: string): FileEntry[] {
  if (verticalExclusions(files).has(column)) {
    return files.map((file) => withExcluded(file, file.config.excludedColumns.filter((name) => name !== column)));
  }
  return files.map((file) =>
    file.config.excludedColumns.includes(column) ? file : withExcluded(file, [...file.config.excludedColumns, column]),
  );
}

// Changes the valid file at `validIndex` only.
function changeValid(files: FileEntry[], validIndex: number, change: (file: FileEntry) => string[]): FileEntry[] {
  const target = validFiles(files)[validIndex];
  if (target === undefined) return files;
  return files.map((file) => (file === target ? withExcluded(file, change(file)) : file));
}

export function toggleExcludedColumn(files: FileEntry[], validIndex: number, column: string): FileEntry[] {
  return changeValid(files, validIndex, ({ config }) =>
    config.excludedColumns.includes(column)
      ? config.excludedColumns.filter((name) => name !== column)
      : [...config.excludedColumns, column],
  );
}

export function excludeAllColumns(files: FileEntry[], validIndex: number): FileEntry[] {
  return changeValid(files, validIndex, (file) => [...columnsOf(file)]);
}

export function includeAllColumns(files: FileEntry[], validIndex: number): FileEntry[] {
  return changeValid(files, validIndex, () => []);
}

export function resetExcludedColumns(files: FileEntry[]): FileEntry[] {
  return files.map((file) => (file.config.excludedColumns.length === 0 ? file : withExcluded(file, [])));
}
