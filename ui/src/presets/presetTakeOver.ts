// A preset taking over the page: for editing on the Merge tab, or for a quick run from the Apply
// tab, which also gives the merge request.
import { selectsEveryUnmatched } from '../columns/keptColumns';
import { buildMergeRequest, exportSettings } from '../merge/mergeRequest';
import { withFiles } from '../state/fileUpkeep';
import type { PageState } from '../state/pageState';
import type { FileEntry, MergeRequest, PresetDocument } from '../types';
import { sourceColumnName } from '../columns/sourceColumn';
import { columnsOf, sharedColumns, unmatchedColumns, validFiles } from './fileColumns';
import { applyPresetFileSettings } from './presetFileSettings';
import { applyPresetColumns, checkPresetAgainstFiles, orderFilesForPreset } from './presetDocument';

export type TakeOver = { state: PageState; message?: undefined } | { message: string; state?: undefined };

// A vertical preset keeps its exclusions only by leaving the excluded matched columns out of its
// order. Excluding those columns again in every listed file shows the preset as it was saved, so
// that saving it again does not bring them back.
function withVerticalExclusions(doc: PresetDocument, files: FileEntry[]): FileEntry[] {
  if (doc.direction !== 'vertical' || doc.matchedColumnOrder.length === 0) return files;
  const kept = new Set(doc.matchedColumnOrder);
  const dropped = sharedColumns(validFiles(files)).filter((column) => !kept.has(column));
  if (dropped.length === 0) return files;
  return files.map((file) => {
    const excluded = file.config.excludedColumns;
    const added = dropped.filter((column) => !excluded.includes(column));
    return added.length === 0 ? file : { ...file, config: { ...file.config, excludedColumns: [...excluded, ...added] } };
  });
}

// `doc.format` is the document's own for editing and the quick bar's for a quick run.
function takeOver(doc: PresetDocument, state: PageState): TakeOver {
  // Column maps first: the preset's column names are the mapped ones.
  const files = applyPresetColumns(doc, applyPresetFileSettings(doc.fileSettings, orderFilesForPreset(doc, state.files)));
  const message = checkPresetAgainstFiles(doc, validFiles(files));
  if (message !== null) return { message };
  const horizontal = doc.direction === 'horizontal';
  const options: PageState = {
    ...state,
    direction: doc.direction,
    keepUnmatched: doc.keepUnmatched,
    renameDuplicates: doc.renameDuplicates,
    skipDuplicateColumns: doc.skipDuplicateColumns,
    format: doc.format,
    lastOutputPath: null,
    mergeError: null,
    matchedColumnOrder:
      !horizontal && doc.matchedColumnOrder.length > 0 ? [...doc.matchedColumnOrder] : state.matchedColumnOrder,
    joinColumns: horizontal ? [...doc.joinColumns] : state.joinColumns,
    joinMatchedOnly: horizontal ? doc.joinMatchedOnly : state.joinMatchedOnly,
    addSourceColumn: doc.addSourceColumn === true,
    numbersAsNumbers: doc.numbersAsNumbers === true,
  };
  return { state: withFiles(options, withVerticalExclusions(doc, files)) };
}

export function takeOverForEditing(doc: PresetDocument, state: PageState): TakeOver {
  const result = takeOver(doc, state);
  return result.state ? { state: { ...result.state, activeTab: 'merge' } } : result;
}

// The column order of a quick run. A vertical preset lists only its matched columns and the order
// is strict; with unmatched columns kept, those of the new files follow in the order a merge meets
// them, so the run writes what the Merge tab would write with the same options.
// The strict order would drop the source-file column, so it is listed last.
function quickRunColumnOrder(doc: PresetDocument, state: PageState): string[] {
  if (doc.direction === 'horizontal' || doc.matchedColumnOrder.length === 0) return [];
  const valid = validFiles(state.files);
  const unmatched = doc.keepUnmatched ? unmatchedColumns(valid) : [];
  const source = doc.addSourceColumn
    ? [sourceColumnName(valid.map(columnsOf), valid.map((file) => file.config.excludedColumns))]
    : [];
  return [...doc.matchedColumnOrder, ...unmatched, ...source];
}

// The request of a quick run of `doc` (carrying the quick bar's format) on the taken-over state.
// A vertical preset saved with its exact columns writes what the Merge tab now shows. One saved
// before keeps the request it always made, so that it writes the header it always wrote: its
// strict order over the program's own choice of columns, with the unmatched selection as those
// pages held it (every unmatched column was the empty selection then).
export function quickRunRequest(doc: PresetDocument, state: PageState, outputPath: string): MergeRequest {
  const valid = validFiles(state.files);
  if (doc.direction === 'vertical' && doc.exactColumns === true) {
    const request = buildMergeRequest({ ...state, format: doc.format }, outputPath);
    return { files: request.files, settings: { ...request.settings, splitSheets: undefined } };
  }
  const options = {
    ...doc,
    selectedUnmatched: selectsEveryUnmatched(state.selectedUnmatched, state.files) ? [] : state.selectedUnmatched,
    joinColumns: doc.joinColumns.length > 0 ? doc.joinColumns : state.joinColumns,
    addSourceColumn: doc.addSourceColumn === true,
    numbersAsNumbers: doc.numbersAsNumbers === true,
  };
  return {
    files: valid.map((file) => ({ ...file.config, excludedColumns: [...file.config.excludedColumns] })),
    settings: {
      ...exportSettings(options, valid.length, outputPath),
      columnOrder: quickRunColumnOrder(doc, state),
      strictColumnOrder: doc.direction === 'vertical',
    },
  };
}

// Takes over a copy of the preset that carries the quick bar's format; the tab stays. The request
// is built from the state after the take-over, once the save dialog gave a path.
export function takeOverForQuickRun(doc: PresetDocument, state: PageState): TakeOver {
  return takeOver(doc, state);
}
