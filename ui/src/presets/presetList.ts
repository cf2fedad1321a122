// The page's list of presets. Names that give one file name share one stored file, so the list
// treats them as one preset: a save replaces the entry that shares its file, and never lists two
// entries for one file. The exception is a name the list already holds exactly: the core saves
// and deletes that preset in its own file (presets moved out of the old store whose names give
// one file name were each given a numbered file of their own), so only that entry changes.
import type { PresetDocument } from '../types';

// The core's rule for a preset's file name: every character that is not a letter or digit of any
// script, a space, "-" or "_" becomes "_", one for one.
export function presetFileName(name: string): string {
  return `${name.replace(/[^\p{L}\p{N} _-]/gu, '_')}.json`;
}

const sameFile = (a: string, b: string) => presetFileName(a) === presetFileName(b);

// Which entries share the stored file of the preset `name`.
function storedWith(presets: PresetDocument[], name: string): (preset: PresetDocument) => boolean {
  if (presets.some((preset) => preset.name === name)) return (preset) => preset.name === name;
  return (preset) => sameFile(preset.name, name);
}

// The list after saving `doc`: every entry stored in the same file goes, the new one is last.
export function withSavedPreset(presets: PresetDocument[], doc: PresetDocument): PresetDocument[] {
  const replaced = storedWith(presets, doc.name);
  return [...presets.filter((preset) => !replaced(preset)), doc];
}

// The list after deleting the preset `name`: every entry stored in that file goes.
export function withoutPreset(presets: PresetDocument[], name: string): PresetDocument[] {
  const removed = storedWith(presets, name);
  return presets.filter((preset) => !removed(preset));
}

// A loaded list keeps the first entry of each name: the core lists one document per file, and
// two files never hold the same name unless a file was copied by hand.
export function oneEntryPerName(presets: PresetDocument[]): PresetDocument[] {
  const seen = new Set<string>();
  return presets.filter((preset) => {
    if (seen.has(preset.name)) return false;
    seen.add(preset.name);
    return true;
  });
}
