import type { CSSProperties } from 'react';
import { resultRuns, showsLegend, sourceColour, type ResultColumn } from '../../columns/resultColumns';
import type { Direction, FileEntry } from '../../types';
import './ResultColumns.css';

interface ResultColumnsProps {
  items: ResultColumn[];
  files: FileEntry[]; // the valid files, in list order
  direction: Direction;
}

// The header that Merge & Save writes, in runs of columns from one source.
export function ResultColumns({ items, files, direction }: ResultColumnsProps) {
  return (
    <div className="card resultColumnsCard" data-testid="result-columns">
      {showsLegend(direction, items) && (
        <div className="resultColumns-legend">
          {direction === 'vertical' && (
            <span className="resultColumns-legendItem">
              <span className="resultColumns-dot is-all" />
              all files
            </span>
          )}
          {files.map((file, index) => (
            <span className="resultColumns-legendItem" key={file.meta.path} title={file.meta.filename}>
              <span className="resultColumns-dot" style={{ background: sourceColour(index) }} />
              <span className="resultColumns-legendName">{file.meta.filename}</span>
            </span>
          ))}
        </div>
      )}
      {resultRuns(items).map((run, index) => (
        <div
          className="resultColumns-run"
          key={index}
          data-source={run[0].fileIdx ?? 'all'}
          // Each chip carries its source's colour, as the legend shows it.
          style={{ '--chip-source': run[0].fileIdx === null ? 'var(--xl-border-dark)' : sourceColour(run[0].fileIdx) } as CSSProperties}
        >
          {run.map((item, position) => (
            <span className="chip resultColumns-chip" key={`${item.col}-${position}`} data-testid="result-column" title={item.col}>
              {item.col}
            </span>
          ))}
        </div>
      ))}
    </div>
  );
}
