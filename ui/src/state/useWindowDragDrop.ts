import { useEffect, useRef } from 'react';
import { onDragDropEvent } from '../bridge/services';
import type { FileEntry } from '../types';

// Follows the window's drag-and-drop events. The subscription is renewed whenever the file list
// changes, so that a drop always reaches the intake together with the current list. A failed
// subscription leaves the window without drops (the dialog still works).
export function useWindowDragDrop(
  files: FileEntry[],
  setDraggingOver: (dragging: boolean) => void,
  onDrop: (paths: string[], files: FileEntry[]) => void,
): void {
  const latest = useRef({ setDraggingOver, onDrop });
  latest.current = { setDraggingOver, onDrop };

  useEffect(() => {
    let cancelled = false;
    let unlisten: (() => void) | undefined;
    onDragDropEvent((event) => {
      switch (event.type) {
        case 'enter':
          latest.current.setDraggingOver(true);
          break;
        case 'leave':
          latest.current.setDraggingOver(false);
          break;
        case 'drop':
          latest.current.setDraggingOver(false);
          latest.current.onDrop(event.paths, files);
          break;
        case 'over':
          break;
      }
    }).then(
      (cancel) => {
        if (cancelled) cancel();
        else unlisten = cancel;
      },
      () => {},
    );
    return () => {
      cancelled = true;
      unlisten?.();
    };
  }, [files]);
}
