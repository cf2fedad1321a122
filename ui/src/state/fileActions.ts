// Changes of the file list and of the column choices, as the page's file list and column analysis
// make them. Every change of `files` goes through withFiles, so that the matched column order, the
// join columns and the output format follow.
import { moveItem } from '../columns/chips';
import { mapColumn, unmapColumn } from '../columns/columnMap';
import { headerColumnsOf } from '../presets/fileColumns';
import {
  excludeAllColumns,
  includeAllColumns,
  resetExcludedColumns,
  toggleExcludedColumn,
  toggleVerticalExclusion,
} from '../columns/exclusions';
import type { ProbeOutcome } from '../intake/intake';
import { answerArrived, startReading, stopReading } from '../intake/reading';
import { withReprobed, type SheetChoice } from '../intake/reprobe';
import { withSuggestedEncoding } from '../intake/encoding';
import { withSheetRows } from '../intake/sheets';
import { fileIsListed, restoreAt, type Removed } from './undo';
import type { FileEntry, TextEncodingName } from '../types';
import { withFiles } from './fileUpkeep';
import type { PageState } from './pageState';
import { withMissingMarked, withoutMissingNotes } from './rowNotes';

export type StateChange = (state: PageState) => PageState;

export const fileActions = {
  startReading: (paths: string[]): StateChange => (s) => ({ ...s, readingPaths: startReading(s.readingPaths, paths) }),
  // One probe answered: its row leaves the reading ones and joins the list.
  answered: (path: string, entry: FileEntry): StateChange => (s) => {
    const { files, reading } = answerArrived(s.files, s.readingPaths, path, entry);
    const withReading = { ...s, readingPaths: reading };
    return files === s.files ? withReading : withFiles(withReading, files);
  },
  // A "Reading…" row removed: its file is no longer read, and its answer will be dropped.
  stopReading: (path: string): StateChange => (s) => ({ ...s, readingPaths: stopReading(s.readingPaths, path) }),
  reprobed: (path: string, choice: SheetChoice, outcome: ProbeOutcome, sheetIndex?: number): StateChange => (s) => {
    const files = withReprobed(s.files, path, choice, outcome, sheetIndex);
    return files === s.files ? s : withFiles(s, files);
  },
  addSheetRows: (path: string, rows: FileEntry[]): StateChange => (s) => {
    const files = withSheetRows(s.files, path, rows);
    return files === s.files ? s : withFiles(s, files);
  },
  remove: (index: number): StateChange => (s) => withFiles(s, s.files.filter((_, i) => i !== index)),
  // Every row goes, the files still being read included.
  clear: (): StateChange => (s) => withFiles({ ...s, readingPaths: [] }, []),
  // Puts removed entries back where they were, with their choices, unless added again meanwhile.
  restore: (removed: Removed<FileEntry>[]): StateChange => (s) => withFiles(s, restoreAt(s.files, removed, fileIsListed)),
  reorder: (from: number, to: number): StateChange => (s) => withFiles(s, moveItem(s.files, from, to)),
  toggleVerticalExclusion: (column: string): StateChange => (s) => withFiles(s, toggleVerticalExclusion(s.files, column)),
  toggleExcludedColumn: (fileIndex: number, column: string): StateChange => (s) =>
    withFiles(s, toggleExcludedColumn(s.files, fileIndex, column)),
  excludeAll: (fileIndex: number): StateChange => (s) => withFiles(s, excludeAllColumns(s.files, fileIndex)),
  includeAll: (fileIndex: number): StateChange => (s) => withFiles(s, includeAllColumns(s.files, fileIndex)),
  resetExclusions: (): StateChange => (s) => withFiles(s, resetExcludedColumns(s.files)),
  selectUnmatched: (selected: string[]): StateChange => (s) => ({ ...s, selectedUnmatched: selected }),
  mapColumn: (column: string, to: string): StateChange => (s) => {
    const { files } = mapColumn(s.files, headerColumnsOf, column, to);
    return files === s.files ? s : withFiles(s, files);
  },
  unmapColumn: (fileIndex: number, from: string): StateChange => (s) => withFiles(s, unmapColumn(s.files, fileIndex, from)),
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
