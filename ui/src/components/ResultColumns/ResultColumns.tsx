import { useLayoutEffect, useRef, type CSSProperties } from 'react';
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
  // The box only grows while the same files are listed: a chip click that drops a column must not
  // shorten the column, which would scroll everything above it under the pointer.
  const box = useRef<HTMLDivElement>(null);
  const tallest = useRef({ files: '', height: 0 });
  const listed = files.map((file) => file.meta.path).join('\n');
  if (tallest.current.files !== listed) tallest.current = { files: listed, height: 0 };
  useLayoutEffect(() => {
    const element = box.current;
    if (element === null) return;
    element.style.minHeight = '';
    tallest.current.height = Math.max(tallest.current.height, element.offsetHeight);
    element.style.minHeight = `${tallest.current.height}px`;
  });
  return (
    <div className="card resultColumnsCard" data-testid="result-columns" ref={box}>
      {showsLegend(direction, items) && (
        <div className="resultColumns-legend">
          {direction === 'vertical' && (
            <span className="resultColumns-legendItem">
              <span className="resultColumns-dot is-all" />
              all files
            </span>
          )}
          {files.map((file, index) => (
            <span className="resultColumns-legendItem" key={`${file.meta.path}#${file.config.sheetIndex}`} title={file.meta.filename}>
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
