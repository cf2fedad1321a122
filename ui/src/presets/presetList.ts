// The page's list of presets. Names that give one file name share one stored file, so the list
// treats them as one preset: a save replaces the entry that shares its file, and never lists two
// entries for one file.
import type { PresetDocument } from '../types';

// The core's rule for a preset's file name: every character that is not a letter or digit of any
// script, a space, "-" or "_" becomes "_", one for one.
export function presetFileName(name: string): string {
  return `${name.replace(/[^\p{L}\p{N} _-]/gu, '_')}.json`;
}

const sameFile = (a: string, b: string) => presetFileName(a) === presetFileName(b);

// The list after saving `doc`: every entry stored in the same file goes, the new one is last.
export function withSavedPreset(presets: PresetDocument[], doc: PresetDocument): PresetDocument[] {
  return [...presets.filter((preset) => !sameFile(preset.name, doc.name)), doc];
}

// The list after deleting the preset `name`: every entry stored in that file goes.
export function withoutPreset(presets: PresetDocument[], name: string): PresetDocument[] {
  return presets.filter((preset) => !sameFile(preset.name, name));
}

// A loaded list keeps the first entry of each file (the core lists one document per file, but
// documents moved out of the old store may repeat a name).
export function oneEntryPerFile(presets: PresetDocument[]): PresetDocument[] {
  const seen = new Set<string>();
  return presets.filter((preset) => {
    const file = presetFileName(preset.name);
    if (seen.has(file)) return false;
    seen.add(file);
    return true;
  });
}
