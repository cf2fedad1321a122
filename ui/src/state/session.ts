// The working session kept across an unclean end of the application: what is kept, how a kept
// session is read back, when it is offered, and the state a restore gives.
//
// The page writes the session into its own store file as the user works, marked to last only
// until a clean exit: closing the window (or a stop signal) leaves it out of the file, while a
// crash, a kill or a power loss leaves the last written one for the next start, which offers it.
import { countOf } from '../format/numbers';
import { OUTPUT_FORMATS } from '../options/outputFormat';
import { appendNewEntries, newFileConfig } from '../intake/intake';
import { ENCODING_CHOICES } from '../intake/encoding';
import type { FileConfig, FileEntry } from '../types';
import { withFiles } from './fileUpkeep';
import type { PageState } from './pageState';

export const SESSION_FILE = 'colvane-session.json';
export const SESSION_KEY = 'lastSession';

// The Merge tab's options a session keeps; the per-file choices travel in each file's config.
export const SESSION_OPTIONS = [
  'direction',
  'keepUnmatched',
  'selectedUnmatched',
  'renameDuplicates',
  'skipDuplicateColumns',
  'joinMatchedOnly',
  'joinColumns',
  'matchedColumnOrder',
  'addSourceColumn',
  'format',
  'numbersAsNumbers',
  'splitSheets',
] as const satisfies readonly (keyof PageState)[];

export type SessionOptions = Pick<PageState, (typeof SESSION_OPTIONS)[number]>;

export interface SavedSession {
  // Every listed file in list order, failed ones too, with its choices.
  files: FileConfig[];
  options: SessionOptions;
}

export function sessionOf(state: PageState): SavedSession {
  const options = Object.fromEntries(SESSION_OPTIONS.map((key) => [key, state[key]])) as SessionOptions;
  return { files: state.files.map((file) => file.config), options };
}

const isStringList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');
const isCount = (value: unknown): value is number => Number.isSafeInteger(value) && (value as number) >= 0;
const ENCODINGS: unknown[] = ENCODING_CHOICES.map((choice) => choice.value).filter((value) => value !== '');
const FORMATS: unknown[] = OUTPUT_FORMATS.map((format) => format.value);

// An option as stored, or the current value when the stored one is missing or of another kind.
function readOption<K extends keyof SessionOptions>(key: K, stored: unknown, fallback: SessionOptions[K]): SessionOptions[K] {
  if (key === 'direction') return (stored === 'vertical' || stored === 'horizontal' ? stored : fallback) as SessionOptions[K];
  if (key === 'format') return (FORMATS.includes(stored) ? stored : fallback) as SessionOptions[K];
  if (Array.isArray(fallback)) return (isStringList(stored) ? stored : fallback) as SessionOptions[K];
  return (typeof stored === typeof fallback ? stored : fallback) as SessionOptions[K];
}

// A stored file: its path is required; each known choice is taken when it is of the right kind.
// Members the page added later (other choices) come back as they were written.
function readFile(value: unknown): FileConfig | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  if (typeof stored.path !== 'string' || stored.path === '') return null;
  const config: FileConfig = { ...(stored as object), ...newFileConfig(stored.path) };
  delete config.encoding;
  if (isCount(stored.sheetIndex)) config.sheetIndex = stored.sheetIndex;
  if (isCount(stored.headerRow)) config.headerRow = stored.headerRow;
  if (typeof stored.skipEmptyRows === 'boolean') config.skipEmptyRows = stored.skipEmptyRows;
  if (isStringList(stored.excludedColumns)) config.excludedColumns = [...stored.excludedColumns];
  const map = stored.columnMap;
  if (typeof map === 'object' && map !== null && !Array.isArray(map) && Object.values(map).every((v) => typeof v === 'string')) {
    config.columnMap = { ...(map as Record<string, string>) };
  }
  if (ENCODINGS.includes(stored.encoding)) config.encoding = stored.encoding as FileConfig['encoding'];
  if (typeof stored.delimiter !== 'string') delete config.delimiter;
  return config;
}

// Reads what the store holds. Anything that is not a session gives null; a damaged file entry is
// left out and a damaged option falls back to `defaults`.
export function readSavedSession(value: unknown, defaults: SessionOptions): SavedSession | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  if (!Array.isArray(stored.files)) return null;
  const files = stored.files.map(readFile).filter((file): file is FileConfig => file !== null);
  const options = (typeof stored.options === 'object' && stored.options !== null ? stored.options : {}) as Record<string, unknown>;
  const read = Object.fromEntries(SESSION_OPTIONS.map((key) => [key, readOption(key, options[key], defaults[key])]));
  return { files, options: read as SessionOptions };
}

// The offer at start: only a kept session with at least one file is worth restoring.
export function restoreOfferLabel(saved: SavedSession | null): string | null {
  if (saved === null || saved.files.length === 0) return null;
  const count = saved.files.length;
  return `Restore the last session (${countOf(count, 'file')})`;
}

// The offer stands until the user restores or dismisses it, or lists files of their own: the
// session written from then on replaces the kept one.
export function offerStands(offered: boolean, state: Pick<PageState, 'files'>): boolean {
  return offered && state.files.length === 0;
}

// Whether the keeper writes `next`: not before the kept session was read (it would be replaced
// unseen), not while an offer stands and nothing is listed, and only when it differs from what
// was written last.
export function shouldWrite(next: string, lastWritten: string | null, ready: boolean, offerStanding: boolean): boolean {
  if (!ready || offerStanding) return false;
  return next !== lastWritten;
}

// The page after a restore, from the entries the files gave when probed again (in the session's
// order). The options come back as they were; what depends on the files (the matched order, the
// join columns) is kept where it still fits. Files listed meanwhile stay first, and then the
// session's options are not taken: they belong to the files the user listed.
export function restoredState(state: PageState, saved: SavedSession, entries: FileEntry[]): PageState {
  const files = appendNewEntries(state.files, entries);
  if (state.files.length > 0) return files === state.files ? state : withFiles(state, files);
  // The upkeep trims the matched order and the join columns to the files; the output format and
  // the chosen unmatched columns stay the user's rather than following the files as they arrive.
  const { format, selectedUnmatched } = saved.options;
  return { ...withFiles({ ...state, ...saved.options }, files), format, selectedUnmatched };
}
