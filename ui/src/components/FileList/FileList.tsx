import { GripVertical, X } from 'lucide-react';
import { useRef, useState, type PointerEvent } from 'react';
import { rowAtHeight } from '../../columns/pointer';
import { firstRowsOf, rowLabel, sheetOptions } from '../../intake/reprobe';
import { offersEncoding } from '../../intake/encoding';
import type { FileEntry, TextEncodingName } from '../../types';
import { EncodingChoice } from './EncodingChoice';
import { FileChoice } from './FileChoice';
import { badgeOf, countsOf } from './fileRow';
import './FileList.css';

interface FileListProps {
  files: FileEntry[];
  onRemove: (index: number) => void;
  onReorder: (from: number, to: number) => void;
  onChooseSheet?: (index: number, sheetIndex: number) => void;
  onChooseHeaderRow?: (index: number, headerRow: number) => void;
  onChooseEncoding?: (index: number, encoding: TextEncodingName | undefined) => void;
  isHorizontal: boolean;
}

interface Drag {
  from: number;
  target: number | null;
}

// The listed files, one row each, reordered by dragging a row's handle.
export function FileList({ files, onRemove, onReorder, onChooseSheet, onChooseHeaderRow, onChooseEncoding, isHorizontal }: FileListProps) {
  const [drag, setDrag] = useState<Drag | null>(null);
  const rows = useRef<(HTMLLIElement | null)[]>([]);
  const baseIndex = files.findIndex((file) => file.error === null);

  const start = (index: number, event: PointerEvent<HTMLElement>) => {
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDrag({ from: index, target: null });
  };

  const move = (event: PointerEvent<HTMLElement>) => {
    if (drag === null) return;
    const boxes = rows.current.slice(0, files.length).map((row) => row?.getBoundingClientRect() ?? new DOMRect());
    const target = rowAtHeight(event.clientY, boxes, drag.target);
    if (target !== drag.target) setDrag({ ...drag, target });
  };

  const end = () => {
    if (drag !== null && drag.target !== null && drag.target !== drag.from) onReorder(drag.from, drag.target);
    setDrag(null);
  };

  return (
    <ul className={`fileList${drag ? ' is-dragging' : ''}`} aria-label="Listed files">
      {files.map((file, index) => {
        const badge = badgeOf(file);
        const failed = file.error !== null;
        const classes = [
          'fileList-row',
          failed && 'is-failed',
          drag?.from === index && 'is-dragged',
          drag && drag.target === index && drag.from !== index && 'is-target',
        ].filter(Boolean);
        return (
          <li key={file.meta.path} ref={(row) => void (rows.current[index] = row)} className={classes.join(' ')} data-testid="file-row">
            <span
              className="fileList-handle"
              aria-label="Drag to reorder"
              onPointerDown={(event) => start(index, event)}
              onPointerMove={move}
              onPointerUp={end}
              onPointerCancel={() => setDrag(null)}
            >
              <GripVertical size={14} aria-hidden="true" />
            </span>
            <span className={`fileList-badge mono tone-${badge.tone}`}>{badge.text}</span>
            <span className="fileList-text">
              <span className="fileList-name" title={file.meta.filename}>
                {file.meta.filename}
              </span>
              {failed ? (
                <span className="fileList-error"> — {file.error}</span>
              ) : (
                <span className="fileList-counts">{countsOf(file)}</span>
              )}
              {isHorizontal && index === baseIndex && <span className="fileList-base">BASE</span>}
              {file.reprobeError !== undefined && <span className="fileList-error"> — {file.reprobeError}</span>}
            </span>
            {sheetOptions(file).length > 0 && (
              <FileChoice
                label="Sheet"
                value={String(file.config.sheetIndex)}
                options={sheetOptions(file).map((name, sheet) => ({ value: String(sheet), text: name }))}
                onChoose={(value) => onChooseSheet?.(index, Number(value))}
              />
            )}
            {firstRowsOf(file).length > 1 && (
              <FileChoice
                label="Header row"
                wide
                value={String(file.config.headerRow)}
                options={firstRowsOf(file).map((row, at) => ({ value: String(at), text: rowLabel(row, at) }))}
                onChoose={(value) => onChooseHeaderRow?.(index, Number(value))}
              />
            )}
            {offersEncoding(file) && <EncodingChoice file={file} onChoose={(encoding) => onChooseEncoding?.(index, encoding)} />}
            <button
              type="button"
              className="fileList-remove"
              aria-label="Remove file"
              title="Remove file"
              onClick={() => onRemove(index)}
            >
              <X size={13} aria-hidden="true" />
            </button>
          </li>
        );
      })}
    </ul>
  );
}
