// Where the file dialogs start: the save dialog beside the first input file, the open dialog in
// the folder the user last took files from (kept in the settings store, so it holds across starts).
import { loadStore } from './services';

export const SETTINGS_FILE = 'colvane-settings.json';
export const LAST_OPEN_FOLDER_KEY = 'lastOpenFolder';

// The folder part of an absolute path ("/data/in/a.csv" gives "/data/in"); null for a bare name
// (the web view's picker gives only names) or a path without a folder.
export function folderOf(path: string): string | null {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return null;
  const folder = path.slice(0, cut);
  const absolute = path.startsWith('/') || /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('\\\\');
  if (!absolute) return null;
  return folder === '' ? path.slice(0, 1) : folder;
}

// The save dialog's proposal: "merged.FORMAT" in the first input's folder, or bare when unknown.
export function defaultSavePath(format: string, firstInput: string | undefined): string {
  const name = `merged.${format}`;
  const folder = firstInput === undefined ? null : folderOf(firstInput);
  if (folder === null) return name;
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(separator) ? `${folder}${name}` : `${folder}${separator}${name}`;
}

// The remembered folder, or null; a store failure counts as none.
export async function lastOpenFolder(): Promise<string | null> {
  try {
    const value = await (await loadStore(SETTINGS_FILE)).get(LAST_OPEN_FOLDER_KEY);
    return typeof value === 'string' && value !== '' ? value : null;
  } catch {
    return null;
  }
}

// Remembers the folder of the first chosen path; a store failure is ignored.
export async function rememberOpenFolder(paths: string[]): Promise<void> {
  const folder = paths.length > 0 ? folderOf(paths[0]) : null;
  if (folder === null) return;
  try {
    const store = await loadStore(SETTINGS_FILE);
    await store.set(LAST_OPEN_FOLDER_KEY, folder);
    await store.save();
  } catch {
    // the next dialog starts where the platform chooses
  }
}
