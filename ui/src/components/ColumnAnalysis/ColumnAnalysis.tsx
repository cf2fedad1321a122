import { useState, type CSSProperties, type ReactNode } from 'react';
import { mapColumn, mappingsOf } from '../../columns/columnMap';
import { nameSuggestions } from '../../columns/nameSuggestions';
import { displayedMatched, horizontalChips, matchedChips, selectionLine, toggledSelection, unmatchedChips } from '../../columns/chips';
import { verticalExclusions } from '../../columns/exclusions';
import { sourceColour } from '../../columns/resultColumns';
import { columnsOf, headerColumnsOf, takenBefore, unmatchedColumns } from '../../presets/fileColumns';
import { countOf } from '../../format/numbers';
import type { Direction, FileEntry } from '../../types';
import { rowKey } from '../../intake/sheets';
import { MappedColumns } from './MappedColumns';
import { MatchedChips } from './MatchedChips';
import { UnmatchedChip } from './UnmatchedChip';
import './ColumnAnalysis.css';

export interface ColumnAnalysisCallbacks {
  onToggleVerticalExclusion: (column: string) => void;
  onToggleExcludedColumn: (fileIndex: number, column: string) => void;
  onExcludeAllColumns: (fileIndex: number) => void;
  onIncludeAllColumns: (fileIndex: number) => void;
  onResetExcludedColumns: () => void;
  onUnmatchedSelectionChange: (selected: string[]) => void;
  onReorderMatchedColumns: (from: number, to: number) => void;
  // The column now named `column` takes the name `to` in every valid file that has it.
  onMapColumn?: (column: string, to: string) => void;
  // The valid file `fileIndex` gives its column `from` its own name back.
  onUnmapColumn?: (fileIndex: number, from: string) => void;
}

export interface ColumnAnalysisProps extends ColumnAnalysisCallbacks {
  files: FileEntry[]; // the valid files, in list order
  sharedColumns: string[];
  direction: Direction;
  keepUnmatched: boolean;
  skipDuplicateColumns: boolean;
  selectedUnmatched: string[];
  matchedColumnOrder: string[];
}

export function ColumnAnalysis(props: ColumnAnalysisProps) {
  return (
    <section className="card columnAnalysis" aria-label="Column analysis">
      {props.direction === 'vertical' ? <VerticalPanel {...props} /> : <HorizontalPanel {...props} />}
    </section>
  );
}

function BlockTitle({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="columnAnalysis-title">
      <h3>{title}</h3>
      {children}
    </div>
  );
}

function SmallButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="btn columnAnalysis-action" onClick={onClick}>
      {label}
    </button>
  );
}

function VerticalPanel(props: ColumnAnalysisProps) {
  const { files, sharedColumns, keepUnmatched, selectedUnmatched } = props;
  const excluded = verticalExclusions(files);
  const matched = matchedChips(displayedMatched(props.matchedColumnOrder, sharedColumns, files), excluded);
  const unmatchedNames = unmatchedColumns(files);
  const unmatched = unmatchedChips(unmatchedNames, excluded, selectedUnmatched);
  const matchedNames = matched.map((chip) => chip.column);
  const suggestions = nameSuggestions(unmatchedNames, matchedNames);
  const [refusal, setRefusal] = useState<string | null>(null);
  const map = (column: string, to: string) => {
    // The program would refuse a name the file keeps for another column: say so here instead.
    const outcome = mapColumn(files, headerColumnsOf, column, to);
    setRefusal(outcome.refusal);
    if (outcome.refusal === null) props.onMapColumn?.(column, to);
  };

  return (
    <>
      <div className="columnAnalysis-block">
        <BlockTitle title="Matched columns">
          <span className="columnAnalysis-badge is-green">{matched.length}</span>
          {excluded.size > 0 && <SmallButton label="Reset" onClick={props.onResetExcludedColumns} />}
        </BlockTitle>
        <p className="columnAnalysis-explain">The first file's columns. Click one to leave it out; drag to reorder.</p>
        <MatchedChips chips={matched} onToggle={props.onToggleVerticalExclusion} onReorder={props.onReorderMatchedColumns} />
      </div>
      {keepUnmatched && unmatched.length > 0 && (
        <div className="columnAnalysis-block">
          <BlockTitle title="Unmatched columns">
            <span className="columnAnalysis-badge is-amber">{unmatched.length}</span>
            <SmallButton label="All" onClick={() => props.onUnmatchedSelectionChange([...unmatchedNames])} />
            <SmallButton label="None" onClick={() => props.onUnmatchedSelectionChange([])} />
          </BlockTitle>
          <p className="columnAnalysis-explain">Columns only other files have. Click one to add it; rows without it stay empty.</p>
          <div className="columnAnalysis-chips" role="group" aria-label="Unmatched columns">
            {unmatched.map((chip) => (
              <UnmatchedChip
                key={chip.column}
                chip={chip}
                className={`columnChip is-${chip.state === 'excluded' ? 'excludedVertical' : chip.state === 'selected' ? 'unmatchedSelected' : 'unmatched'}`}
                matched={matchedNames}
                suggestion={suggestions.get(chip.column)}
                onMap={(to) => map(chip.column, to)}
                onClick={() =>
                  chip.state === 'excluded'
                    ? props.onToggleVerticalExclusion(chip.column)
                    : props.onUnmatchedSelectionChange(toggledSelection(selectedUnmatched, chip.column))
                }
              />
            ))}
          </div>
          {refusal !== null && (
            <p className="columnAnalysis-refusal" role="alert">
              {refusal}
            </p>
          )}
          {/* Always there while the chips are, so that a click on the last ticked chip moves nothing under it. */}
          <p className="columnAnalysis-selection" aria-live="polite">
            {selectionLine(unmatched)}
          </p>
        </div>
      )}
      <MappedColumns
        mappings={mappingsOf(files, headerColumnsOf)}
        onUndo={(mapping) => props.onUnmapColumn?.(mapping.fileIndex, mapping.from)}
      />
    </>
  );
}

function HorizontalPanel(props: ColumnAnalysisProps) {
  const { files, skipDuplicateColumns } = props;
  const taken = takenBefore(files);
  const anyExcluded = files.some((file) => file.config.excludedColumns.length > 0);
  return (
    <>
      {files.map((file, index) => (
        <div
          className="columnAnalysis-block is-fromFile"
          key={rowKey(file)}
          aria-label={file.meta.filename}
          role="group"
          style={{ '--chip-source': sourceColour(index) } as CSSProperties}
        >
          <BlockTitle title={file.meta.filename}>
            <em className="columnAnalysis-rows">{countOf(file.meta.rowCount, 'row')}</em>
            <SmallButton label="Select all" onClick={() => props.onIncludeAllColumns(index)} />
            <SmallButton label="Deselect all" onClick={() => props.onExcludeAllColumns(index)} />
            {index === 0 && anyExcluded && <SmallButton label="Reset all" onClick={props.onResetExcludedColumns} />}
          </BlockTitle>
          <div className="columnAnalysis-chips">
            {horizontalChips(columnsOf(file), file.config.excludedColumns, taken[index], skipDuplicateColumns).map((chip) => (
              <button
                type="button"
                key={chip.column}
                className={`columnChip is-${chip.state === 'skipped' ? 'skipped' : chip.state === 'excluded' ? 'excludedHorizontal' : 'matched'}`}
                title={chip.tooltip}
                aria-disabled={chip.state === 'skipped'}
                onClick={() => chip.state !== 'skipped' && props.onToggleExcludedColumn(index, chip.column)}
              >
                {chip.column}
              </button>
            ))}
          </div>
        </div>
      ))}
    </>
  );
}
