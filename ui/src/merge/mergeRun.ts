// One merge from the page: the save dialog, then `merge_and_export`, followed while it runs by
// polling `merge_progress` for its job id. Used by the Merge tab's button and by a quick run from
// the Apply tab.
import { invoke } from '../bridge';
import { defaultSavePath } from '../bridge/dialogFolders';
import { saveFileDialog } from '../bridge/services';
import type { MergeRequest, OutputFormat } from '../types';
import { countedRows } from './preview';
import { isCancellation, newJobId, PROGRESS_POLL_MS, type MergeJob, type MergeProgress } from './progress';

export interface MergeRunState {
  isMerging: boolean;
  mergeError: string | null;
  lastOutputPath: string | null;
  // The merge running now, for the progress bar; null when none runs.
  mergeJob: MergeJob | null;
  // A neutral note about the last merge ("Merge cancelled"), not an error.
  mergeNotice: string | null;
}

type Update = (changes: Partial<MergeRunState>) => void;

// Jobs whose "Cancel" was pressed: a progress answer on its way before the cancel keeps the bar
// reading "Cancelling…".
const cancelled = new Set<string>();

// `request` builds the arguments once the user chose the output path, from the page as it is then.
// Gives the failure text, or null after a success, a cancelled dialog or a cancelled merge.
export async function runMerge(
  format: OutputFormat,
  request: (outputPath: string) => MergeRequest,
  update: Update,
): Promise<string | null> {
  update({ isMerging: true, mergeError: null, lastOutputPath: null, mergeNotice: null });
  try {
    const firstInput = request('').files[0]?.path;
    const outputPath = await saveFileDialog(defaultSavePath(format, firstInput), { name: format.toUpperCase(), extensions: [format] });
    if (outputPath === null || outputPath === undefined) return null;
    const jobId = newJobId();
    const args = request(outputPath);
    const written = await followed(jobId, countedRows(args), update, () => invoke<string>('merge_and_export', { ...args, jobId }));
    update({ lastOutputPath: written });
    return null;
  } catch (error) {
    const message = String(error);
    if (isCancellation(message)) {
      update({ mergeNotice: message });
      return null;
    }
    update({ mergeError: message });
    return message;
  } finally {
    update({ isMerging: false });
  }
}

// Asks the program to stop the merge at its next checkpoint; its call then ends as cancelled.
export function cancelMerge(job: MergeJob, update: Update): void {
  cancelled.add(job.jobId);
  update({ mergeJob: { ...job, cancelling: true } });
  invoke('cancel_merge', { jobId: job.jobId }).catch(() => {});
}

// Runs `work` while asking for the job's progress every PROGRESS_POLL_MS, one question at a time.
async function followed<T>(jobId: string, rowsExpected: number | undefined, update: Update, work: () => Promise<T>): Promise<T> {
  let running = true;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const poll = async () => {
    let progress: MergeProgress | null = null;
    try {
      progress = await invoke<MergeProgress | null>('merge_progress', { jobId });
    } catch {
      // A lost answer only delays the bar.
    }
    if (!running) return;
    if (progress !== null) update({ mergeJob: { jobId, progress, cancelling: cancelled.has(jobId), rowsExpected } });
    timer = setTimeout(poll, PROGRESS_POLL_MS);
  };
  update({ mergeJob: { jobId, progress: null, cancelling: false, rowsExpected } });
  timer = setTimeout(poll, PROGRESS_POLL_MS);
  try {
    return await work();
  } finally {
    running = false;
    clearTimeout(timer);
    cancelled.delete(jobId);
    update({ mergeJob: null });
  }
}
