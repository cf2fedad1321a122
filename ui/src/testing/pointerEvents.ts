// jsdom has no PointerEvent, so fired pointer events would lose their coordinates: stand in a
// MouseEvent that carries them, and give elements the box a test places them in.
if (typeof window !== 'undefined' && !('PointerEvent' in window)) {
  class PointerEventStandIn extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 1;
    }
  }
  (window as unknown as { PointerEvent: unknown }).PointerEvent = PointerEventStandIn;
}

export interface TestBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function placeBoxes(elements: Element[], box: (i: number) => TestBox) {
  elements.forEach((element, i) => {
    const { left, top, width, height } = box(i);
    element.getBoundingClientRect = () =>
      ({ left, top, width, height, x: left, y: top, right: left + width, bottom: top + height, toJSON: () => ({}) }) as DOMRect;
  });
}
