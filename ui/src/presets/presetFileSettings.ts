// The per-file reading a preset keeps: each file's column map and named delimiter, by the file's
// name as probed. Taken over by file name, in the preset's order, so that a workbook listed twice
// (two sheets) gives its first entry to its first row and its second to its second.
import { headerColumnsOf } from './fileColumns';
import type { FileEntry, PresetFileSettings } from '../types';

const hasMap = (map: Record<string, string>) => Object.keys(map).length > 0;

// One entry per valid file that has a column map or a delimiter, in list order; nothing at all
// when no file has either, so that such a preset is written as it always was.
export function presetFileSettings(valid: FileEntry[]): PresetFileSettings[] | undefined {
  const entries = valid
    .filter((file) => hasMap(file.config.columnMap) || file.config.delimiter !== undefined)
    .map((file) => ({
      filename: file.meta.filename,
      ...(hasMap(file.config.columnMap) ? { columnMap: { ...file.config.columnMap } } : {}),
      ...(file.config.delimiter !== undefined ? { delimiter: file.config.delimiter } : {}),
    }));
  return entries.length > 0 ? entries : undefined;
}

const isStringMap = (value: unknown): value is Record<string, string> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && Object.values(value).every((v) => typeof v === 'string');

// The stored member: absent gives an empty list, a malformed one null (the document is skipped).
export function readPresetFileSettings(value: unknown): PresetFileSettings[] | null {
  if (value === undefined) return [];
  if (!Array.isArray(value)) return null;
  const entries: PresetFileSettings[] = [];
  for (const item of value) {
    if (typeof item !== 'object' || item === null) return null;
    const { filename, columnMap, delimiter } = item as Record<string, unknown>;
    if (typeof filename !== 'string') return null;
    if (columnMap !== undefined && !isStringMap(columnMap)) return null;
    if (delimiter !== undefined && typeof delimiter !== 'string') return null;
    entries.push({
      filename,
      ...(columnMap !== undefined ? { columnMap: { ...columnMap } } : {}),
      ...(delimiter !== undefined ? { delimiter } : {}),
    });
  }
  return entries;
}

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

// For each entry, the index of the file it goes to: the first valid file of its name not given an
// earlier entry (-1 when there is none).
export function presetFileSettingsTargets(entries: PresetFileSettings[], files: FileEntry[]): number[] {
  const taken = new Set<number>();
  return entries.map((entry) => {
    const index = files.findIndex((file, i) => !taken.has(i) && file.error === null && sameName(file.meta.filename, entry.filename));
    if (index >= 0) taken.add(index);
    return index;
  });
}

// The files after each entry's column map and delimiter went to its file. A map names header
// columns the file lacks: those entries change nothing.
export function applyPresetFileSettings(entries: PresetFileSettings[] | undefined, files: FileEntry[]): FileEntry[] {
  if (!entries || entries.length === 0) return files;
  const next = [...files];
  presetFileSettingsTargets(entries, files).forEach((index, e) => {
    if (index < 0) return;
    const entry = entries[e];
    const file = next[index];
    const header = new Set(headerColumnsOf(file));
    const columnMap = Object.fromEntries(Object.entries(entry.columnMap ?? {}).filter(([from]) => header.has(from)));
    const { delimiter: _earlier, ...config } = file.config;
    next[index] = {
      ...file,
      config: { ...config, columnMap, ...(entry.delimiter !== undefined ? { delimiter: entry.delimiter } : {}) },
    };
  });
  return next;
}
