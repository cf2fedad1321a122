// Files being read: a dropped or chosen file shows at once as a "Reading…" row at the foot of the
// list, and takes its place among the listed files as soon as its own probe answers, whether the
// answer is its record or its error; the files after it keep reading.
import type { FileEntry } from '../types';
import { appendNewEntries, normalizePath, substituteMeta } from './intake';

export const READING_TEXT = 'Reading…';

// The paths being read, as received, in the order they arrived (over every running intake).
export type ReadingPaths = readonly string[];

export function startReading(reading: ReadingPaths, paths: readonly string[]): ReadingPaths {
  return paths.length === 0 ? reading : [...reading, ...paths];
}

// The list and the rows still reading once the probe of `path` answered with `entry`.
export function answerArrived(
  files: FileEntry[],
  reading: ReadingPaths,
  path: string,
  entry: FileEntry,
): { files: FileEntry[]; reading: ReadingPaths } {
  const at = reading.indexOf(path);
  return {
    files: appendNewEntries(files, [entry]),
    reading: at < 0 ? reading : [...reading.slice(0, at), ...reading.slice(at + 1)],
  };
}

export type ListRow = { kind: 'file'; index: number; file: FileEntry } | { kind: 'reading'; path: string; filename: string; key: string };

// What the file list shows: the listed files in order, then one row per file still reading
// (a path listed meanwhile under another spelling shows once, as its listed row).
export function listRows(files: FileEntry[], reading: ReadingPaths): ListRow[] {
  const listed = new Set(files.map((file) => normalizePath(file.meta.path)));
  const rows: ListRow[] = files.map((file, index) => ({ kind: 'file', index, file }));
  for (const path of reading) {
    const key = normalizePath(path);
    if (listed.has(key)) continue;
    listed.add(key);
    rows.push({ kind: 'reading', path, filename: substituteMeta(path).filename, key: `reading:${key}` });
  }
  return rows;
}
