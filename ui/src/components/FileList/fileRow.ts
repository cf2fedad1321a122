// What one row of the file list shows.
import { countOf, formatCount } from '../../format/numbers';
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

// Written with the page's digit grouping.
export const groupedCount = formatCount;

// " · 1,234,567 rows · 12 cols" ("1 row", "1 col"): the column count is the probe's, before the
// header split.
export function countsOf(file: FileEntry): string {
  const rows = ` · ${countOf(file.meta.rowCount, 'row')}`;
  return file.meta.columns.length > 0 ? `${rows} · ${countOf(file.meta.columns.length, 'col')}` : rows;
}

interface MoveKey {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

// Where a key press moves the row at `index`: Alt+Up/Down anywhere in the row, plain Up/Down on
// its handle; Home and End on the handle move it to the top or the foot. The index to move to
// (the same index at either end of the list), or null when the key does not move the row.
export function keyboardMove(event: MoveKey, index: number, count: number, onHandle: boolean): number | null {
  if (event.ctrlKey || event.metaKey || event.shiftKey) return null;
  if (!event.altKey && !onHandle) return null;
  const last = count - 1;
  switch (event.key) {
    case 'ArrowUp':
      return Math.max(index - 1, 0);
    case 'ArrowDown':
      return Math.min(index + 1, last);
    case 'Home':
      return onHandle && !event.altKey ? 0 : null;
    case 'End':
      return onHandle && !event.altKey ? last : null;
    default:
      return null;
  }
}

// What a screen reader announces after a keyboard move.
export function movedText(filename: string, to: number, count: number): string {
  return `Moved ${filename} to position ${to + 1} of ${count}`;
}
