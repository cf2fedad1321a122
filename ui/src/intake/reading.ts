// Files being read: a dropped or chosen file shows at once as a "Reading…" row at the foot of the
// list, and takes its place among the listed files as soon as its own probe answers, whether the
// answer is its record or its error; the files after it keep reading. A row removed while its file
// is read is gone for good: the probe cannot be stopped, so its answer, when it comes, is dropped.
import type { FileEntry } from '../types';
import { appendNewEntries, normalizePath, substituteMeta } from './intake';

export const READING_TEXT = 'Reading…';

// The paths being read, as received, in the order they arrived (over every running intake).
export type ReadingPaths = readonly string[];

export function startReading(reading: ReadingPaths, paths: readonly string[]): ReadingPaths {
  return paths.length === 0 ? reading : [...reading, ...paths];
}

// The rows still reading once the row of `path` (under any spelling) was removed.
export function stopReading(reading: ReadingPaths, path: string): ReadingPaths {
  const key = normalizePath(path);
  const kept = reading.filter((other) => normalizePath(other) !== key);
  return kept.length === reading.length ? reading : kept;
}

// The list and the rows still reading once the probe of `path` answered with `entry`. An answer
// for a path no longer being read (its row was removed) changes nothing.
export function answerArrived(
  files: FileEntry[],
  reading: ReadingPaths,
  path: string,
  entry: FileEntry,
): { files: FileEntry[]; reading: ReadingPaths } {
  const at = reading.indexOf(path);
  if (at < 0) return { files, reading };
  return { files: appendNewEntries(files, [entry]), reading: [...reading.slice(0, at), ...reading.slice(at + 1)] };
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
