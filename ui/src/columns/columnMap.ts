// A file's column map as the page keeps it: a column's name in the merge, the mappings to show,
// and mapping or unmapping a column. The program renames with the same map as it reads the file,
// so every other part of the page sees the new names through columnsOf.
import type { FileEntry } from '../types';

// The name `column` (as the file's header gives it) takes in the merge.
export function mappedName(map: Record<string, string>, column: string): string {
  return Object.hasOwn(map, column) ? map[column] : column;
}

export interface Mapping {
  fileIndex: number; // among the valid files
  filename: string;
  from: string;
  to: string;
}

// Every mapping that renames a column the file has, in file order and the file's column order.
export function mappingsOf(valid: FileEntry[], headerColumns: (file: FileEntry) => string[]): Mapping[] {
  return valid.flatMap((file, fileIndex) =>
    headerColumns(file)
      .filter((column) => mappedName(file.config.columnMap, column) !== column)
      .map((from) => ({ fileIndex, filename: file.meta.filename, from, to: file.config.columnMap[from] })),
  );
}

// Why the file cannot take `to` for the column now named `current`, in the program's own words;
// null when it can.
export function mappingRefusal(file: FileEntry, headerColumns: string[], current: string, to: string): string | null {
  const names = headerColumns.map((column) => mappedName(file.config.columnMap, column));
  if (current === to || !names.includes(current)) return null;
  if (!names.includes(to)) return null;
  const from = headerColumns[names.indexOf(current)];
  return `Could not rename the columns of '${file.meta.filename}': '${from}' cannot become '${to}', a column the file already has`;
}

function remapped(file: FileEntry, headerColumns: string[], current: string, to: string): FileEntry {
  const map = { ...file.config.columnMap };
  for (const column of headerColumns) {
    if (mappedName(map, column) !== current) continue;
    if (column === to) delete map[column];
    else map[column] = to;
  }
  return { ...file, config: { ...file.config, columnMap: map } };
}

// The files after the column now named `current` takes the name `to` in every valid file that has
// it and can take it; the first refusal when no file could.
export function mapColumn(
  files: FileEntry[],
  headerColumns: (file: FileEntry) => string[],
  current: string,
  to: string,
): { files: FileEntry[]; refusal: string | null } {
  let changed = false;
  let refusal: string | null = null;
  const next = files.map((file) => {
    if (file.error !== null) return file;
    const header = headerColumns(file);
    if (!header.some((column) => mappedName(file.config.columnMap, column) === current)) return file;
    const refused = mappingRefusal(file, header, current, to);
    if (refused !== null) {
      refusal ??= refused;
      return file;
    }
    changed = true;
    return remapped(file, header, current, to);
  });
  return changed ? { files: next, refusal: null } : { files, refusal };
}

// The files after the valid file `fileIndex` gives the column `from` its own name back.
export function unmapColumn(files: FileEntry[], fileIndex: number, from: string): FileEntry[] {
  let validIndex = -1;
  return files.map((file) => {
    if (file.error !== null) return file;
    validIndex += 1;
    if (validIndex !== fileIndex || !Object.hasOwn(file.config.columnMap, from)) return file;
    const { [from]: _dropped, ...map } = file.config.columnMap;
    return { ...file, config: { ...file.config, columnMap: map } };
  });
}
