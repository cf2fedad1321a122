import { resultColumns } from '../../columns/resultColumns';
import { sharedColumns, validFiles } from '../../presets/fileColumns';
import { fileActions, type StateChange } from '../../state/fileActions';
import type { PageState } from '../../state/pageState';
import { useEncodingSuggestions } from '../../state/useEncodingSuggestions';
import { useSheetChoice } from '../../state/useSheetChoice';
import { ColumnAnalysis, type ColumnAnalysisCallbacks } from '../ColumnAnalysis/ColumnAnalysis';
import { FileList } from '../FileList/FileList';
import { ResultColumns } from '../ResultColumns/ResultColumns';

interface FilesPanelProps {
  state: PageState;
  apply: (change: StateChange) => void;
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
  };
}

// The scrolling part of the left column: the file list, the result columns and the column
// analysis, shown once a file is listed.
export function FilesPanel({ state, apply }: FilesPanelProps) {
  const chooseSheet = useSheetChoice(apply);
  useEncodingSuggestions(state.files, apply);
  if (state.files.length === 0) return null;
  const valid = validFiles(state.files);
  const result = resultColumns(state);
  return (
    <>
      <section aria-label="Files">
        <h2 className="sectionLabel">
          Files <span className="sectionLabel-count">({state.files.length})</span>
        </h2>
        <FileList
          files={state.files}
          isHorizontal={state.direction === 'horizontal'}
          onRemove={(index) => apply(fileActions.remove(index))}
          onReorder={(from, to) => apply(fileActions.reorder(from, to))}
          onChooseSheet={(index, sheetIndex) => {
            const file = state.files[index];
            chooseSheet(file.meta.path, { sheetIndex, headerRow: 0, encoding: file.config.encoding });
          }}
          onChooseHeaderRow={(index, headerRow) => {
            const file = state.files[index];
            chooseSheet(file.meta.path, { sheetIndex: file.config.sheetIndex, headerRow, encoding: file.config.encoding });
          }}
          onChooseEncoding={(index, encoding) => {
            const file = state.files[index];
            chooseSheet(file.meta.path, { sheetIndex: 0, headerRow: 0, encoding });
          }}
        />
      </section>
      {result.length > 0 && (
        <section aria-label="Result columns">
          <h2 className="sectionLabel">
            Result columns <span className="sectionLabel-count">({result.length})</span>
          </h2>
          <ResultColumns items={result} files={valid} direction={state.direction} />
        </section>
      )}
      <ColumnAnalysis
        files={valid}
        sharedColumns={sharedColumns(valid)}
        direction={state.direction}
        keepUnmatched={state.keepUnmatched}
        skipDuplicateColumns={state.skipDuplicateColumns}
        selectedUnmatched={state.selectedUnmatched}
        matchedColumnOrder={state.matchedColumnOrder}
        {...columnAnalysisCallbacks(apply)}
      />
    </>
  );
}
