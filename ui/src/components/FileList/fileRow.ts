// What one row of the file list shows.
import type { FileEntry } from '../../types';

export type BadgeTone = 'workbook' | 'csv' | 'tsv' | 'plain' | 'failed';

export function badgeOf(file: FileEntry): { text: string; tone: BadgeTone } {
  const format = file.meta.format.toLowerCase();
  const text = format === '' ? '?' : format.toUpperCase();
  if (file.error !== null) return { text, tone: 'failed' };
  if (format === 'xlsx' || format === 'xls') return { text, tone: 'workbook' };
  if (format === 'csv' || format === 'tsv') return { text, tone: format };
  return { text, tone: 'plain' };
}

// Written with the user's locale digit grouping.
export function groupedCount(count: number): string {
  return count.toLocaleString();
}

// " · 1,234,567 rows · 12 cols": the column count is the probe's, before the header split.
export function countsOf(file: FileEntry): string {
  const rows = ` · ${groupedCount(file.meta.rowCount)} rows`;
  return file.meta.columns.length > 0 ? `${rows} · ${file.meta.columns.length} cols` : rows;
}
