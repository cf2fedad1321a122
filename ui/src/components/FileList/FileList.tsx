import { GripVertical, X } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { rowAtHeight } from '../../columns/pointer';
import { firstRowsOf, sheetOptions } from '../../intake/reprobe';
import { offersEncoding } from '../../intake/encoding';
import type { FileEntry, TextEncodingName } from '../../types';
import { offersDelimiter } from '../../intake/delimiter';
import { listRows, READING_TEXT, type ReadingPaths } from '../../intake/reading';
import { otherSheets, rowKey, sheetChoicesOf } from '../../intake/sheets';
import { DelimiterChoice } from './DelimiterChoice';
import { EncodingChoice } from './EncodingChoice';
import { FileChoice } from './FileChoice';
import { HeaderRowChoice } from './HeaderRowChoice';
import { badgeOf, countsOf, keyboardMove, movedText } from './fileRow';
import './FileList.css';

interface FileListProps {
  files: FileEntry[];
  onRemove: (index: number) => void;
  onReorder: (from: number, to: number) => void;
  onChooseSheet?: (index: number, sheetIndex: number) => void;
  onChooseHeaderRow?: (index: number, headerRow: number) => void;
  onChooseEncoding?: (index: number, encoding: TextEncodingName | undefined) => void;
  onChooseDelimiter?: (index: number, delimiter: string | undefined) => void;
  onAddOtherSheets?: (index: number) => void;
  isHorizontal: boolean;
  // Files whose probe has not answered yet: a "Reading…" row each, after the listed files.
  reading?: ReadingPaths;
  onStopReading?: (path: string) => void;
}

interface Drag {
  from: number;
  target: number | null;
}

// The listed files, one row each, reordered by dragging a row's handle.
export function FileList(props: FileListProps) {
  const { files, onRemove, onReorder, onChooseSheet, onChooseHeaderRow, onChooseEncoding, onChooseDelimiter, isHorizontal } = props;
  const [drag, setDrag] = useState<Drag | null>(null);
  const rows = useRef<(HTMLLIElement | null)[]>([]);
  const baseIndex = files.findIndex((file) => file.error === null);
  // Keyboard moves: the moved row's handle keeps the focus, and the move is read out.
  const handles = useRef(new Map<string, HTMLElement>());
  const [announcement, setAnnouncement] = useState('');
  const refocus = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (refocus.current === null) return;
    handles.current.get(refocus.current)?.focus();
    refocus.current = null;
  });

  const moveByKey = (index: number, event: KeyboardEvent<HTMLElement>, onHandle: boolean) => {
    const to = keyboardMove(event, index, files.length, onHandle);
    if (to === null) return;
    event.preventDefault();
    event.stopPropagation();
    if (to === index) return;
    refocus.current = rowKey(files[index]);
    onReorder(index, to);
    setAnnouncement(movedText(files[index].meta.filename, to, files.length));
  };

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
    <>
    <ul className={`card fileList${drag ? ' is-dragging' : ''}`} aria-label="Listed files">
      {listRows(files, props.reading ?? []).map((row) => {
        if (row.kind === 'reading') {
          return (
            <li key={row.key} className="fileList-row is-reading" data-testid="reading-row" aria-busy="true">
              <span className="fileList-handle is-idle" aria-hidden="true" />
              <span className="fileList-badge mono tone-plain" aria-hidden="true">
                …
              </span>
              <span className="fileList-text">
                <span className="fileList-name" title={row.path}>
                  {row.filename}
                </span>
                <span className="fileList-counts"> · {READING_TEXT}</span>
              </span>
              <RemoveButton onClick={() => props.onStopReading?.(row.path)} />
            </li>
          );
        }
        const { file, index } = row;
        const badge = badgeOf(file);
        const failed = file.error !== null;
        const classes = [
          'fileList-row',
          failed && 'is-failed',
          drag?.from === index && 'is-dragged',
          drag && drag.target === index && drag.from !== index && 'is-target',
        ].filter(Boolean);
        return (
          <li
            key={rowKey(file)}
            ref={(row) => void (rows.current[index] = row)}
            className={classes.join(' ')}
            data-testid="file-row"
            onKeyDown={(event) => moveByKey(index, event, false)}
          >
            <span
              className="fileList-handle"
              ref={(handle) => void (handle ? handles.current.set(rowKey(file), handle) : handles.current.delete(rowKey(file)))}
              role="button"
              tabIndex={0}
              aria-label="Drag to reorder"
              aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
              title="Drag, or press the arrow keys, to reorder"
              onKeyDown={(event) => moveByKey(index, event, true)}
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
            <span className="fileList-choices">
              {sheetOptions(file).length > 0 && (
                <FileChoice
                  label="Sheet"
                  value={String(file.config.sheetIndex)}
                  options={sheetChoicesOf(files, index).map((sheet) => ({ value: String(sheet), text: sheetOptions(file)[sheet] }))}
                  onChoose={(value) => onChooseSheet?.(index, Number(value))}
                />
              )}
              {otherSheets(files, index).length > 0 && (
                <button type="button" className="btn fileList-addSheets" onClick={() => props.onAddOtherSheets?.(index)}>
                  Add the other sheets
                </button>
              )}
              {file.error === null && (
                <HeaderRowChoice
                  firstRows={firstRowsOf(file)}
                  headerRow={file.config.headerRow}
                  onChoose={(row) => onChooseHeaderRow?.(index, row)}
                />
              )}
              {offersDelimiter(file) && (
                <DelimiterChoice delimiter={file.config.delimiter} onChoose={(delimiter) => onChooseDelimiter?.(index, delimiter)} />
              )}
              {offersEncoding(file) && <EncodingChoice file={file} onChoose={(encoding) => onChooseEncoding?.(index, encoding)} />}
            </span>
            <RemoveButton onClick={() => onRemove(index)} />
          </li>
        );
      })}
    </ul>
    <div className="visuallyHidden" role="status" aria-live="polite">
      {announcement}
    </div>
    </>
  );
}

// The × at the end of a row, listed or still being read.
function RemoveButton({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" className="btn btn-icon btn-quiet btn-danger fileList-remove" aria-label="Remove file" title="Remove file" onClick={onClick}>
      <X size={13} aria-hidden="true" />
    </button>
  );
}
