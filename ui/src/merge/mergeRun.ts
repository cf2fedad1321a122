// One merge from the page: the save dialog, then `merge_and_export`. Used by the Merge tab's button
// and by a quick run from the Apply tab.
import { invoke } from '../bridge';
import { saveFileDialog } from '../bridge/services';
import type { MergeRequest, OutputFormat } from '../types';

export interface MergeRunState {
  isMerging: boolean;
  mergeError: string | null;
  lastOutputPath: string | null;
}

// `request` builds the arguments once the user chose the output path, from the page as it is then.
// Gives the failure text, or null after a success or a cancelled dialog.
export async function runMerge(
  format: OutputFormat,
  request: (outputPath: string) => MergeRequest,
  update: (changes: Partial<MergeRunState>) => void,
): Promise<string | null> {
  update({ isMerging: true, mergeError: null, lastOutputPath: null });
  try {
    const outputPath = await saveFileDialog(`merged.${format}`, { name: format.toUpperCase(), extensions: [format] });
    if (outputPath === null || outputPath === undefined) return null;
    const written = await invoke<string>('merge_and_export', { ...request(outputPath) });
    update({ lastOutputPath: written });
    return null;
  } catch (error) {
    const message = String(error);
    update({ mergeError: message });
    return message;
  } finally {
    update({ isMerging: false });
  }
}
