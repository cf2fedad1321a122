// The one stored preference: the dark appearance. It is applied through `data-theme` on the
// document root, which switches the token sheet between its light and dark sets; before the
// stored value is read the attribute is absent and the light set applies.
import { loadStore } from '../bridge/services';

export const SETTINGS_FILE = 'colvane-settings.json';
export const DARK_MODE_KEY = 'darkMode';

export function applyAppearance(dark: boolean, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', dark ? 'dark' : 'light');
}

// Reads the stored setting; a missing or null value counts as light. Store failures propagate
// to the caller, which ignores them.
export async function readDarkMode(): Promise<boolean> {
  const store = await loadStore(SETTINGS_FILE);
  const value = await store.get(DARK_MODE_KEY);
  return value === true;
}

// Stores the new setting and writes the file at once.
export async function storeDarkMode(dark: boolean): Promise<void> {
  const store = await loadStore(SETTINGS_FILE);
  await store.set(DARK_MODE_KEY, dark);
  await store.save();
}
