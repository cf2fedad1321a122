// The exact preview of a merge: what `preview_merge` answers for the request that "Merge & Save"
// would send, and the texts the preview table shows.
import { invoke } from '../bridge';
import { formatCount } from '../format/numbers';
import type { MergeRequest } from '../types';

export interface MergePreview {
  columns: string[];
  // The first rows, cells in column order; null is a missing cell.
  rows: (string | null)[][];
  totalRows: number;
}

// The program takes the same arguments as for the merge; the output path plays no part.
export function previewArguments(request: MergeRequest): MergeRequest {
  return { files: request.files, settings: { ...request.settings, outputPath: '' } };
}

// Two requests that give the same key give the same preview: the table reloads only when the key
// changes. The output format and how XLSX stores numbers do not change the table.
export function previewKey(request: MergeRequest): string {
  const { files, settings } = previewArguments(request);
  return JSON.stringify({ files, settings: { ...settings, format: '', numbersAsNumbers: false } });
}

export function fetchPreview(request: MergeRequest): Promise<MergePreview> {
  return invoke<MergePreview>('preview_merge', { ...previewArguments(request) });
}

export function cellText(cell: string | null | undefined): string {
  return cell ?? '';
}

export function totalLine(preview: MergePreview): string {
  const total = `${formatCount(preview.totalRows)} row${preview.totalRows === 1 ? '' : 's'}`;
  if (preview.rows.length >= preview.totalRows) return total;
  return `${total} · first ${formatCount(preview.rows.length)} shown`;
}

// While the options change quickly, only the last request is sent once they rest for this long.
export const PREVIEW_DELAY_MS = 250;
