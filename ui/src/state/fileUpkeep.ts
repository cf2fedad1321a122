// What follows from a change of the file list (additions, removals, reordering, exclusions, a
// preset taking over): the matched column order, the unmatched selection, the join columns and
// the default output format.
import { keptJoinColumns } from '../options/joinColumns';
import { formatAfterFilesChange } from '../options/outputFormat';
import { selectionAfterFilesChange } from '../columns/keptColumns';
import { keptMatchedOrder, validFiles } from '../presets/fileColumns';
import type { FileEntry } from '../types';
import type { PageState } from './pageState';

const firstValidFormat = (files: FileEntry[]) => validFiles(files)[0]?.meta.format ?? null;

// `state` holds the new file list; `before` is the list it replaced.
export function afterFilesChange(before: FileEntry[], state: PageState): PageState {
  const valid = validFiles(state.files);
  return {
    ...state,
    matchedColumnOrder: keptMatchedOrder(state.matchedColumnOrder, valid),
    selectedUnmatched: selectionAfterFilesChange(state.selectedUnmatched, before, state.files),
    joinColumns: keptJoinColumns(state.joinColumns, valid),
    format: formatAfterFilesChange(state.format, firstValidFormat(before), firstValidFormat(state.files)),
  };
}

export function withFiles(state: PageState, files: FileEntry[]): PageState {
  return afterFilesChange(state.files, { ...state, files });
}
