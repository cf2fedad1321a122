// Small FileEntry records for the page's unit tests.
import type { FileEntry, PresetDocument } from '../types';

interface EntryOptions {
  format?: string;
  excluded?: string[];
  error?: string;
  rows?: number;
}

export function entry(filename: string, columns: string[], options: EntryOptions = {}): FileEntry {
  const path = `/data/${filename}`;
  const failed = options.error !== undefined;
  return {
    meta: {
      path,
      filename,
      format: failed ? '' : (options.format ?? filename.split('.').pop()!.toLowerCase()),
      sheets: [],
      rowCount: failed ? 0 : (options.rows ?? 10),
      columns: failed ? [] : columns,
      previewRows: [],
    },
    config: { path, sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: options.excluded ?? [] },
    error: options.error ?? null,
  };
}

export const names = (files: FileEntry[]) => files.map((file) => file.meta.filename);
export const exclusions = (files: FileEntry[]) => files.map((file) => file.config.excludedColumns);

// A preset document with every member, vertical and empty unless changed.
export const preset = (changes: Partial<PresetDocument>): PresetDocument => ({
  name: 'P',
  direction: 'vertical',
  keepUnmatched: true,
  renameDuplicates: false,
  skipDuplicateColumns: true,
  format: 'csv',
  matchedColumnOrder: [],
  fileColumns: [],
  joinColumns: [],
  joinMatchedOnly: false,
  fileOrder: [],
  savedAt: '1/2/2026',
  ...changes,
});
