// Changes of the file list and of the column choices, as the page's file list and column analysis
// make them. Every change of `files` goes through withFiles, so that the matched column order, the
// join columns and the output format follow.
import { moveItem } from '../columns/chips';
import {
  excludeAllColumns,
  includeAllColumns,
  resetExcludedColumns,
  toggleExcludedColumn,
  toggleVerticalExclusion,
} from '../columns/exclusions';
import { appendNewEntries, type ProbeOutcome } from '../intake/intake';
import { withReprobed, type SheetChoice } from '../intake/reprobe';
import { withSuggestedEncoding } from '../intake/encoding';
import type { FileEntry, TextEncodingName } from '../types';
import { withFiles } from './fileUpkeep';
import type { PageState } from './pageState';
import { withMissingMarked, withoutMissingNotes } from './rowNotes';

export type StateChange = (state: PageState) => PageState;

export const fileActions = {
  append: (entries: FileEntry[]): StateChange => (s) => {
    const files = appendNewEntries(s.files, entries);
    return files === s.files ? s : withFiles(s, files);
  },
  reprobed: (path: string, choice: SheetChoice, outcome: ProbeOutcome): StateChange => (s) => {
    const files = withReprobed(s.files, path, choice, outcome);
    return files === s.files ? s : withFiles(s, files);
  },
  remove: (index: number): StateChange => (s) => withFiles(s, s.files.filter((_, i) => i !== index)),
  reorder: (from: number, to: number): StateChange => (s) => withFiles(s, moveItem(s.files, from, to)),
  toggleVerticalExclusion: (column: string): StateChange => (s) => withFiles(s, toggleVerticalExclusion(s.files, column)),
  toggleExcludedColumn: (fileIndex: number, column: string): StateChange => (s) =>
    withFiles(s, toggleExcludedColumn(s.files, fileIndex, column)),
  excludeAll: (fileIndex: number): StateChange => (s) => withFiles(s, excludeAllColumns(s.files, fileIndex)),
  includeAll: (fileIndex: number): StateChange => (s) => withFiles(s, includeAllColumns(s.files, fileIndex)),
  resetExclusions: (): StateChange => (s) => withFiles(s, resetExcludedColumns(s.files)),
  selectUnmatched: (selected: string[]): StateChange => (s) => ({ ...s, selectedUnmatched: selected }),
  reorderMatched: (from: number, to: number): StateChange => (s) => ({
    ...s,
    matchedColumnOrder: moveItem(s.matchedColumnOrder, from, to),
  }),
  // Row notes: they change what a row says, never which files are valid, so no upkeep follows.
  suggestEncoding: (path: string, encoding: TextEncodingName): StateChange => (s) =>
    withRowNotes(s, withSuggestedEncoding(s.files, path, encoding)),
  markMissing: (paths: string[]): StateChange => (s) => withRowNotes(s, withMissingMarked(s.files, paths)),
  clearMissing: (): StateChange => (s) => withRowNotes(s, withoutMissingNotes(s.files)),
};

function withRowNotes(state: PageState, files: FileEntry[]): PageState {
  return files === state.files ? state : { ...state, files };
}
