// Following a running merge: the job id the page gives it, the stage the program reports while it
// runs (`merge_progress`), the text and share the progress bar shows, and how a cancelled merge
// is told from a failed one.
import { countOf, formatCount } from '../format/numbers';

// What `merge_progress` answers while the job runs (null before it started and once it ended).
export interface MergeProgress {
  stage: 'starting' | 'reading' | 'merging' | 'writing' | 'done';
  fileNumber: number;
  fileCount: number;
  fileName: string;
  rowsDone: number;
  // 0 while the total is not known yet (files written as they are read).
  rowsTotal: number;
  percent: number;
  cancelRequested: boolean;
}

// The page's view of the merge it is running.
export interface MergeJob {
  jobId: string;
  progress: MergeProgress | null;
  // The user pressed "Cancel"; the program stops at its next checkpoint.
  cancelling: boolean;
  // The rows the merge will write, when the page knows them for this very request (the preview
  // counted them): said while the program does not know its total yet.
  rowsExpected?: number;
}

// The answer of a merge that the user stopped.
export const MERGE_CANCELLED = 'Merge cancelled';

// How often the page asks how far the merge has come.
export const PROGRESS_POLL_MS = 150;

export function isCancellation(error: string): boolean {
  return error === MERGE_CANCELLED;
}

// The same grouping as every other count on the page.
export const groupDigits = formatCount;

export function progressText(job: MergeJob): string {
  if (job.cancelling || job.progress?.cancelRequested) return 'Cancelling…';
  const p = job.progress;
  if (p === null) return 'Starting…';
  switch (p.stage) {
    case 'starting':
      return 'Starting…';
    case 'reading':
      return `Reading ${p.fileName} (${p.fileNumber} of ${p.fileCount})`;
    case 'merging':
      return 'Merging';
    case 'writing': {
      const total = writingTotal(p.rowsDone, p.rowsTotal, job.rowsExpected);
      return total === null
        ? `Writing ${countOf(p.rowsDone, 'row')}`
        : `Writing ${groupDigits(p.rowsDone)} of ${countOf(total, 'row')}`;
    }
    case 'done':
      return 'Finishing…';
  }
}

// The total of rows being written: the program's own once it knows it, else the one the page
// knows for the request; none when neither is known, or when more rows were written than it says
// (a file that changed since it was counted).
export function writingTotal(done: number, reported: number, expected: number | undefined): number | null {
  if (reported > 0) return reported;
  if (expected === undefined || expected <= 0 || done > expected) return null;
  return expected;
}

// The bar's share, 0 to 100.
export function progressPercent(job: MergeJob): number {
  const percent = job.progress?.percent ?? 0;
  return Math.min(100, Math.max(0, Math.round(percent)));
}

let jobCounter = 0;

// An id no other merge of this page (or of another window of the program) uses.
export function newJobId(): string {
  jobCounter += 1;
  const random = Math.floor(Math.random() * 0x100000000).toString(36);
  return `merge-${Date.now().toString(36)}-${jobCounter}-${random}`;
}
