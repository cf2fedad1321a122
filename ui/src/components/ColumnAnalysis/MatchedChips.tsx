import { useRef, useState, type PointerEvent } from 'react';
import type { MatchedChip } from '../../columns/chips';
import { beyondThreshold, nearestChip, type Point } from '../../columns/pointer';

interface MatchedChipsProps {
  chips: MatchedChip[];
  onToggle: (column: string) => void;
  onReorder: (from: number, to: number) => void;
}

interface Press {
  index: number;
  point: Point;
  moved: boolean;
  target: number | null;
}

// The matched columns: a press released within 4 px is a click (exclude or include); beyond that
// it is a drag, and the release places the chip at the chip whose centre is nearest.
export function MatchedChips({ chips, onToggle, onReorder }: MatchedChipsProps) {
  const [press, setPress] = useState<Press | null>(null);
  const boxes = useRef<(HTMLSpanElement | null)[]>([]);

  const down = (index: number, event: PointerEvent<HTMLSpanElement>) => {
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setPress({ index, point: { x: event.clientX, y: event.clientY }, moved: false, target: null });
  };

  const move = (event: PointerEvent<HTMLSpanElement>) => {
    if (press === null) return;
    const point = { x: event.clientX, y: event.clientY };
    const moved = press.moved || beyondThreshold(press.point, point);
    const rects = boxes.current.slice(0, chips.length).map((box) => box?.getBoundingClientRect() ?? new DOMRect());
    const target = moved ? nearestChip(point, rects) : press.target;
    if (moved !== press.moved || target !== press.target) setPress({ ...press, moved, target });
  };

  const up = (event: PointerEvent<HTMLSpanElement>) => {
    if (press === null) return;
    // The last move may not have been drawn yet: measure the release point too.
    const point = { x: event.clientX, y: event.clientY };
    const moved = press.moved || beyondThreshold(press.point, point);
    if (!moved) onToggle(chips[press.index].column);
    else {
      const rects = boxes.current.slice(0, chips.length).map((box) => box?.getBoundingClientRect() ?? new DOMRect());
      const target = nearestChip(point, rects) ?? press.target;
      if (target !== null && target !== press.index) onReorder(press.index, target);
    }
    setPress(null);
  };

  if (chips.length === 0) return <p className="columnAnalysis-empty">No columns in common</p>;
  const showBarAt = press?.moved && press.target !== null && press.target !== press.index ? press.target : null;
  return (
    <div className={`columnAnalysis-chips is-sortable${press?.moved ? ' is-dragging' : ''}`} role="group" aria-label="Matched columns">
      {chips.map((chip, index) => (
        <span key={chip.column} className="columnAnalysis-slot">
          {showBarAt === index && <span className="columnAnalysis-dropBar" data-testid="drop-bar" />}
          <span
            ref={(box) => void (boxes.current[index] = box)}
            className={`columnChip ${chip.excluded ? 'is-excludedVertical' : 'is-matched'}${press?.moved && press.index === index ? ' is-pressed' : ''}`}
            title={chip.tooltip}
            data-matched-column={chip.column}
            role="button"
            aria-pressed={!chip.excluded}
            onPointerDown={(event) => down(index, event)}
            onPointerMove={move}
            onPointerUp={up}
            onPointerCancel={() => setPress(null)}
          >
            {chip.column}
          </span>
        </span>
      ))}
    </div>
  );
}
