// The exact preview of a merge: what `preview_merge` answers for the request that "Merge & Save"
// would send, and the texts the preview table shows. The first rows come first; when the program
// had to stop reading to give them at once, the row count follows (`preview_row_count`).
import { invoke } from '../bridge';
import { formatCount } from '../format/numbers';
import type { MergeRequest } from '../types';
import { newJobId } from './progress';

export interface MergePreview {
  columns: string[];
  // The first rows, cells in column order; null is a missing cell.
  rows: (string | null)[][];
  // null while the rows of a long merge are still being counted.
  totalRows: number | null;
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

// The first rows; totalRows is null when counting them would have kept the rows waiting.
export function fetchPreview(request: MergeRequest, jobId: string): Promise<MergePreview> {
  return invoke<MergePreview>('preview_merge', { ...previewArguments(request), jobId, countRows: false });
}

export function fetchRowCount(request: MergeRequest, jobId: string): Promise<number> {
  return invoke<number>('preview_row_count', { ...previewArguments(request), jobId });
}

// The program's jobs for one preview request: each runs under a job id of its own, so that the
// ones still running stop once the page no longer wants their answer.
export class PreviewJobs {
  private running = new Set<string>();

  run<T>(work: (jobId: string) => Promise<T>): Promise<T> {
    const jobId = newJobId();
    this.running.add(jobId);
    return work(jobId).finally(() => this.running.delete(jobId));
  }

  cancelAll(): void {
    for (const jobId of this.running) invoke('cancel_merge', { jobId }).catch(() => {});
    this.running.clear();
  }
}

// The last row count the program gave for a request, so that a merge of that very request can
// say "of M" while it writes even where the program learns its total only at the end.
let counted: { key: string; rows: number } | null = null;

export function rememberRowCount(request: MergeRequest, rows: number): void {
  counted = { key: previewKey(request), rows };
}

export function countedRows(request: MergeRequest): number | undefined {
  return counted !== null && counted.key === previewKey(request) ? counted.rows : undefined;
}

export function cellText(cell: string | null | undefined): string {
  return cell ?? '';
}

export function totalLine(preview: MergePreview): string {
  if (preview.totalRows === null) return `first ${formatCount(preview.rows.length)} shown · counting rows…`;
  const total = `${formatCount(preview.totalRows)} row${preview.totalRows === 1 ? '' : 's'}`;
  if (preview.rows.length >= preview.totalRows) return total;
  return `${total} · first ${formatCount(preview.rows.length)} shown`;
}

// While the options change quickly, only the last request is sent once they rest for this long.
export const PREVIEW_DELAY_MS = 250;
