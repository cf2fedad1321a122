// What "Undo" puts back after a removal that loses work: listed files with their choices (sheet,
// header row, encoding, exclusions), or a deleted preset at its place in the list.
import { countOf } from '../format/numbers';
import { normalizePath } from '../intake/intake';
import { presetFileName } from '../presets/presetList';
import type { FileEntry, PresetDocument } from '../types';

// How long the page offers to undo, in milliseconds.
export const UNDO_MS = 8000;

export interface Removed<T> {
  item: T;
  index: number; // its place in the list it was removed from
}

// The entries at `indexes` of `list`, with their places.
export function removedAt<T>(list: T[], indexes: number[]): Removed<T>[] {
  return indexes.filter((index) => index >= 0 && index < list.length).map((index) => ({ item: list[index], index }));
}

// `list` with the removed items back at their former places (as far as the list now reaches), in
// their former order. Items `isListed` finds in the list now (added again meanwhile) stay out.
export function restoreAt<T>(list: T[], removed: Removed<T>[], isListed: (item: T, list: T[]) => boolean): T[] {
  const result = [...list];
  for (const { item, index } of [...removed].sort((a, b) => a.index - b.index)) {
    if (isListed(item, result)) continue;
    result.splice(Math.min(index, result.length), 0, item);
  }
  return result;
}

export const fileIsListed = (file: FileEntry, files: FileEntry[]) =>
  files.some((other) => normalizePath(other.meta.path) === normalizePath(file.meta.path));

export const presetIsListed = (preset: PresetDocument, presets: PresetDocument[]) =>
  presets.some((other) => presetFileName(other.name) === presetFileName(preset.name));

// The note beside "Undo".
export function removedFilesText(removed: Removed<FileEntry>[]): string {
  if (removed.length === 1) return `Removed ${removed[0].item.meta.filename}`;
  return `Removed ${countOf(removed.length, 'file')}`;
}
