// What the page adds to the program's failure texts, which it shows unchanged: the file the
// failure is about, marked on its own row, and what the user can do next.
import { normalizePath } from '../intake/intake';
import type { FileEntry } from '../types';

export const FILE_NOT_FOUND = 'File not found: moved or deleted since it was added';

// The program's texts for a file that is not there end in the system's message for a missing
// name, or for a folder on its way that is no longer a folder: "... (os error 2)" / "(os error 20)".
export function isNotFound(error: string): boolean {
  return /\(os error (2|20)\)$/.test(error);
}

// The note a listed file's row shows when reading it again failed.
export function rowNoteFor(error: string): string {
  return isNotFound(error) ? FILE_NOT_FOUND : error;
}

// A failure text followed by what the page adds, on a line of its own.
export function withPageNote(text: string, note: string | null): string {
  return note === null ? text : `${text}\n${note}`;
}

const quoted = (names: string[]) => names.map((name) => `"${name}"`).join(', ');

// The rows of `missing` paths marked as gone. Failed rows already show why they failed.
export function withMissingMarked(files: FileEntry[], missing: string[]): FileEntry[] {
  const gone = new Set(missing.map(normalizePath));
  if (!files.some((file) => file.error === null && gone.has(normalizePath(file.config.path)))) return files;
  return files.map((file) =>
    file.error === null && gone.has(normalizePath(file.config.path)) ? { ...file, reprobeError: FILE_NOT_FOUND } : file,
  );
}

// Once every file was read again (a merge succeeded), no row is gone any more.
export function withoutMissingNotes(files: FileEntry[]): FileEntry[] {
  if (!files.some((file) => file.reprobeError === FILE_NOT_FOUND)) return files;
  return files.map((file) => {
    if (file.reprobeError !== FILE_NOT_FOUND) return file;
    const { reprobeError: _gone, ...rest } = file;
    return rest;
  });
}

// The line a failed merge adds when listed files are gone: which ones, and the way out.
export function missingFilesNote(files: FileEntry[], missing: string[]): string | null {
  const gone = new Set(missing.map(normalizePath));
  const names = files.filter((file) => gone.has(normalizePath(file.config.path))).map((file) => file.meta.filename);
  if (names.length === 0) return null;
  const one = names.length === 1;
  return `${quoted(names)}: ${FILE_NOT_FOUND}. Remove ${one ? 'it' : 'them'} from the list, or add ${one ? 'it' : 'them'} again from where ${one ? 'it is' : 'they are'} now.`;
}

// A failed merge's text with the gone files named, and those files' paths, for a failure that
// reads as not found. `askMissing` asks the program which of the paths name nothing any more; when
// it cannot answer, the text stays as it was.
export async function explainMergeFailure(
  message: string,
  files: FileEntry[],
  askMissing: (paths: string[]) => Promise<string[]>,
): Promise<{ message: string; missing: string[] }> {
  if (!isNotFound(message)) return { message, missing: [] };
  const listed = files.filter((file) => file.error === null).map((file) => file.config.path);
  let missing: string[];
  try {
    missing = await askMissing(listed);
  } catch {
    return { message, missing: [] };
  }
  return { message: withPageNote(message, missingFilesNote(files, missing)), missing };
}
