// File intake: which received paths are probed, the entry each probe makes, and how new entries
// join the list. The same for the file dialog, the fallback picker and window drops.
import type { FileConfig, FileEntry, ParsedFileMeta } from '../types';

// Every format the program reads, ODS included.
export const ACCEPTED_EXTENSIONS = ['xlsx', 'xls', 'ods', 'csv', 'tsv', 'txt'] as const;
export const DIALOG_FILTER = { name: 'Data Files', extensions: [...ACCEPTED_EXTENSIONS] };
export const PICKER_ACCEPT = ACCEPTED_EXTENSIONS.map((extension) => `.${extension}`).join(',');

// Only for recognising the same file twice: backslashes become slashes, letters lower case.
export function normalizePath(path: string): string {
  return path.replaceAll('\\', '/').toLowerCase();
}

// The text after the last ".", the whole path when it has none, in lower case.
export function extensionOf(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase();
}

export function isAccepted(path: string): boolean {
  return (ACCEPTED_EXTENSIONS as readonly string[]).includes(extensionOf(path));
}

// The received paths to probe, in order: accepted, not listed when the paths arrived, not being
// probed by another intake, and not repeated in this list. Everything else is dropped silently.
export function pathsToProbe(paths: string[], listed: FileEntry[], pending: ReadonlySet<string>): string[] {
  const seen = new Set(listed.map((file) => normalizePath(file.meta.path)));
  for (const path of pending) seen.add(path);
  const kept: string[] = [];
  for (const path of paths) {
    const normalized = normalizePath(path);
    if (!isAccepted(path) || seen.has(normalized)) continue;
    seen.add(normalized);
    kept.push(path);
  }
  return kept;
}

export function newFileConfig(path: string): FileConfig {
  return { path, sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] };
}

// What a failed probe lists in place of the probe's record.
export function substituteMeta(path: string): ParsedFileMeta {
  const filename = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return { path, filename, format: '', sheets: [], rowCount: 0, columns: [], previewRows: [] };
}

export type ProbeOutcome = { meta: ParsedFileMeta } | { error: string };

export function newFileEntry(path: string, outcome: ProbeOutcome): FileEntry {
  if ('error' in outcome) return { meta: substituteMeta(path), config: newFileConfig(path), error: outcome.error };
  return { meta: outcome.meta, config: newFileConfig(path), error: null };
}

// One probe's entry: its record, or its failure as the file's error.
export async function probeOne(path: string, probe: (path: string) => Promise<ParsedFileMeta>): Promise<FileEntry> {
  try {
    return newFileEntry(path, { meta: await probe(path) });
  } catch (error) {
    return newFileEntry(path, { error: String(error) });
  }
}

// The list after an intake: the new entries that the list (as it is now, not as it was when the
// paths arrived) does not hold yet, appended in order.
export function appendNewEntries(files: FileEntry[], entries: FileEntry[]): FileEntry[] {
  const listed = new Set(files.map((file) => normalizePath(file.meta.path)));
  const added = entries.filter((entry) => {
    const normalized = normalizePath(entry.meta.path);
    if (listed.has(normalized)) return false;
    listed.add(normalized);
    return true;
  });
  return added.length > 0 ? [...files, ...added] : files;
}

// What the dialog answered, as a list of paths.
export function dialogPaths(answer: string | string[] | null | undefined): string[] {
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer : [answer];
}

// What an intake tells the page as it goes.
export interface IntakeEvents {
  // The paths kept for probing, before the first probe starts.
  started: (paths: string[]) => void;
  // One file's entry, as soon as its own probe answered (a failure included).
  answered: (path: string, entry: FileEntry) => void;
}

// One intake from received paths to listed entries. `pending` holds the normalised paths being
// probed by every running intake. The probes run strictly one after another, and each entry is
// handed over as soon as its probe answered: the first file is listed while the others are read.
// A path taken out of `pending` before its turn (its row was removed) is not probed at all.
export async function runIntake(
  paths: string[],
  listed: FileEntry[],
  pending: Set<string>,
  probe: (path: string) => Promise<ParsedFileMeta>,
  events: IntakeEvents,
): Promise<void> {
  const kept = pathsToProbe(paths, listed, pending);
  if (kept.length === 0) return;
  const keys = kept.map(normalizePath);
  for (const key of keys) pending.add(key);
  events.started(kept);
  try {
    for (const [i, path] of kept.entries()) {
      if (!pending.has(keys[i])) continue;
      events.answered(path, await probeOne(path, probe));
      pending.delete(keys[i]);
    }
  } finally {
    for (const key of keys) pending.delete(key);
  }
}
