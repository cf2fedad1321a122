// Pointer rules of the two drag gestures: matched chips (click or drag) and file-list rows.

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// A press becomes a drag once the pointer has been more than this far from the press point.
export const MOVE_THRESHOLD_PX = 4;

export function beyondThreshold(press: Point, point: Point): boolean {
  return Math.hypot(point.x - press.x, point.y - press.y) > MOVE_THRESHOLD_PX;
}

// The chip whose centre is nearest to the pointer; on equal distance the earlier chip.
export function nearestChip(point: Point, boxes: Box[]): number | null {
  let best: number | null = null;
  let bestDistance = Infinity;
  boxes.forEach((box, i) => {
    const distance = Math.hypot(point.x - (box.left + box.width / 2), point.y - (box.top + box.height / 2));
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  });
  return best;
}

// The row whose vertical extent holds the pointer's height; over no row the previous target stays.
export function rowAtHeight(y: number, boxes: Box[], previous: number | null): number | null {
  const index = boxes.findIndex((box) => y >= box.top && y <= box.top + box.height);
  return index === -1 ? previous : index;
}
