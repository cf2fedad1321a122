import { resultColumns } from '../../columns/resultColumns';
import { sharedColumns, validFiles } from '../../presets/fileColumns';
import { fileActions, type StateChange } from '../../state/fileActions';
import type { PageState } from '../../state/pageState';
import { removedAt, removedFilesText } from '../../state/undo';
import { useEncodingSuggestions } from '../../state/useEncodingSuggestions';
import { useSheetChoice } from '../../state/useSheetChoice';
import { addOtherSheets } from '../../state/addOtherSheets';
import { ColumnAnalysis, type ColumnAnalysisCallbacks, type ColumnAnalysisProps } from '../ColumnAnalysis/ColumnAnalysis';
import { FileList } from '../FileList/FileList';
import { ResultColumns } from '../ResultColumns/ResultColumns';
import './FilesPanel.css';

interface FilesPanelProps {
  state: PageState;
  apply: (change: StateChange) => void;
  // Offers "Undo" for a removal: the text beside it, and what it puts back.
  offerUndo?: (text: string, undo: () => void) => void;
  // Takes files still being read off the list (their answers are dropped when they come).
  stopReading?: (paths: readonly string[]) => void;
}

// What each callback of the column analysis does to the page state.
export function columnAnalysisCallbacks(apply: (change: StateChange) => void): ColumnAnalysisCallbacks {
  return {
    onToggleVerticalExclusion: (column) => apply(fileActions.toggleVerticalExclusion(column)),
    onToggleExcludedColumn: (index, column) => apply(fileActions.toggleExcludedColumn(index, column)),
    onExcludeAllColumns: (index) => apply(fileActions.excludeAll(index)),
    onIncludeAllColumns: (index) => apply(fileActions.includeAll(index)),
    onResetExcludedColumns: () => apply(fileActions.resetExclusions()),
    onUnmatchedSelectionChange: (selected) => apply(fileActions.selectUnmatched(selected)),
    onReorderMatchedColumns: (from, to) => apply(fileActions.reorderMatched(from, to)),
    onMapColumn: (column, to) => apply(fileActions.mapColumn(column, to)),
    onUnmapColumn: (fileIndex, from) => apply(fileActions.unmapColumn(fileIndex, from)),
  };
}

// The column analysis of the page state, wired to change it.
export function columnAnalysisProps(state: PageState, apply: (change: StateChange) => void): ColumnAnalysisProps {
  const valid = validFiles(state.files);
  return {
    files: valid,
    sharedColumns: sharedColumns(valid),
    direction: state.direction,
    keepUnmatched: state.keepUnmatched,
    skipDuplicateColumns: state.skipDuplicateColumns,
    selectedUnmatched: state.selectedUnmatched,
    matchedColumnOrder: state.matchedColumnOrder,
    ...columnAnalysisCallbacks(apply),
  };
}

// The scrolling part of the left column: the file list, the result columns and the column
// analysis, shown once a file is listed.
export function FilesPanel({ state, apply, offerUndo, stopReading }: FilesPanelProps) {
  const chooseSheet = useSheetChoice(apply);
  useEncodingSuggestions(state.files, apply);
  if (state.files.length === 0 && state.readingPaths.length === 0) return null;
  const valid = validFiles(state.files);
  const result = resultColumns(state);
  const removeWithUndo = (indexes: number[]) => {
    const removed = removedAt(state.files, indexes);
    apply(indexes.length === state.files.length ? fileActions.clear() : fileActions.remove(indexes[0]));
    // Undo puts back what was listed; files still being read are not brought back.
    if (removed.length > 0) offerUndo?.(removedFilesText(removed), () => apply(fileActions.restore(removed)));
  };
  const clearAll = () => {
    stopReading?.(state.readingPaths);
    removeWithUndo(state.files.map((_, i) => i));
  };
  return (
    <>
      <section aria-label="Files">
        <div className="filesPanel-head">
          <h2 className="sectionLabel">
            Files <span className="sectionLabel-count">({state.files.length})</span>
          </h2>
          {(state.files.length > 0 || state.readingPaths.length > 0) && (
            <button type="button" className="btn btn-quiet filesPanel-clear" onClick={clearAll}>
              Clear all
            </button>
          )}
        </div>
        <FileList
          files={state.files}
          reading={state.readingPaths}
          isHorizontal={state.direction === 'horizontal'}
          onRemove={(index) => removeWithUndo([index])}
          onStopReading={(path) => stopReading?.([path])}
          onReorder={(from, to) => apply(fileActions.reorder(from, to))}
          onChooseSheet={(index, sheetIndex) => {
            const file = state.files[index];
            chooseSheet(file.meta.path, { sheetIndex, headerRow: 0, encoding: file.config.encoding, delimiter: file.config.delimiter }, file.config.sheetIndex);
          }}
          onChooseHeaderRow={(index, headerRow) => {
            const file = state.files[index];
            const { sheetIndex, encoding, delimiter } = file.config;
            chooseSheet(file.meta.path, { sheetIndex, headerRow, encoding, delimiter }, sheetIndex);
          }}
          onChooseEncoding={(index, encoding) => {
            const file = state.files[index];
            chooseSheet(file.meta.path, { sheetIndex: 0, headerRow: 0, encoding, delimiter: file.config.delimiter });
          }}
          onAddOtherSheets={(index) => void addOtherSheets(state.files, index, apply)}
          onChooseDelimiter={(index, delimiter) => {
            const file = state.files[index];
            chooseSheet(file.meta.path, { sheetIndex: 0, headerRow: file.config.headerRow, encoding: file.config.encoding, delimiter });
          }}
        />
      </section>
      {state.files.length > 0 && (
        <ColumnAnalysis {...columnAnalysisProps(state, apply)} />
      )}
      {/* Under the chips it sums up, so that clicking a chip never moves the chips. */}
      {result.length > 0 && (
        <section aria-label="Result columns">
          <h2 className="sectionLabel">
            Result columns <span className="sectionLabel-count">({result.length})</span>
          </h2>
          <ResultColumns items={result} files={valid} direction={state.direction} />
        </section>
      )}
    </>
  );
}
