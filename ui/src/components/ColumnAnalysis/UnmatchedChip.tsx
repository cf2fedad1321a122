import { useRef, type PointerEvent } from 'react';
import type { UnmatchedChip as Chip } from '../../columns/chips';
import { beyondThreshold, type Point } from '../../columns/pointer';

interface UnmatchedChipProps {
  chip: Chip;
  className: string;
  matched: string[]; // the names it can be mapped onto
  suggestion: string | undefined;
  onClick: () => void;
  onMap: (to: string) => void;
}

// The matched chip under a point, if any (chips carry their column in data-matched-column).
function matchedColumnAt(point: Point): string | null {
  const element = document.elementFromPoint(point.x, point.y)?.closest<HTMLElement>('[data-matched-column]');
  return element?.dataset.matchedColumn ?? null;
}

// An unmatched column: a click selects it; dragging it onto a matched chip, its "Same as …?"
// suggestion or the choice beside it maps it onto that matched column.
export function UnmatchedChip({ chip, className, matched, suggestion, onClick, onMap }: UnmatchedChipProps) {
  const press = useRef<{ point: Point; moved: boolean } | null>(null);
  const dragged = useRef(false);

  const down = (event: PointerEvent<HTMLButtonElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    dragged.current = false;
    press.current = { point: { x: event.clientX, y: event.clientY }, moved: false };
  };
  const move = (event: PointerEvent<HTMLButtonElement>) => {
    if (press.current && beyondThreshold(press.current.point, { x: event.clientX, y: event.clientY })) press.current.moved = true;
  };
  const up = (event: PointerEvent<HTMLButtonElement>) => {
    const pressed = press.current;
    press.current = null;
    const point = { x: event.clientX, y: event.clientY };
    if (!pressed || !(pressed.moved || beyondThreshold(pressed.point, point))) return;
    // A drag is no click, wherever it ends.
    dragged.current = true;
    const target = matchedColumnAt(point);
    if (target !== null) onMap(target);
  };

  return (
    <span className="columnAnalysis-unmatched">
      <button
        type="button"
        className={className}
        title={`${chip.tooltip} · drag onto a matched column to merge them`}
        onPointerDown={down}
        onPointerMove={move}
        onPointerUp={up}
        onPointerCancel={() => void (press.current = null)}
        onClick={() => {
          if (dragged.current) dragged.current = false;
          else onClick();
        }}
      >
        {chip.label}
      </button>
      {chip.state !== 'excluded' && suggestion !== undefined && (
        <button type="button" className="btn columnAnalysis-action is-suggestion" onClick={() => onMap(suggestion)}>
          Same as {suggestion}?
        </button>
      )}
      {chip.state !== 'excluded' && matched.length > 0 && (
        <select
          className="field columnAnalysis-mapChoice"
          aria-label={`Map ${chip.column} to a matched column`}
          title={`Map ${chip.column} to a matched column`}
          value=""
          onChange={(event) => event.target.value !== '' && onMap(event.target.value)}
        >
          <option value="">Map to…</option>
          {matched.map((column) => (
            <option key={column} value={column}>
              {column}
            </option>
          ))}
        </select>
      )}
    </span>
  );
}
