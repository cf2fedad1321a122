import { useLayoutEffect, useRef } from 'react';

// The width a scroll box's vertical scrollbar takes from its content, as `--scrollbar-gutter` on
// the box's parent: the column's other parts (the tab bar over the tab content, the drop zone
// over the files) keep the same right edge as the cards that scroll, whether the toolkit reserves
// the gutter always (Chromium, `scrollbar-gutter: stable`) or only while the box overflows
// (WebKitGTK). Returns the ref for the scroll box.
export function useScrollbarGutter<T extends HTMLElement>() {
  const box = useRef<T>(null);
  useLayoutEffect(() => {
    const element = box.current;
    const column = element?.parentElement;
    if (!element || !column) return;
    const measure = () => {
      const style = getComputedStyle(element);
      const borders = parseFloat(style.borderLeftWidth) + parseFloat(style.borderRightWidth) || 0;
      column.style.setProperty('--scrollbar-gutter', `${Math.max(0, element.offsetWidth - element.clientWidth - borders)}px`);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    // The content box narrows when a scrollbar comes, and widens when it goes.
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return box;
}
