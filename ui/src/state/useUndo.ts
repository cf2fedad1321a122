// The one offer to undo that the page shows at a time: a newer removal replaces it, and it goes
// by itself after UNDO_MS.
import { useCallback, useEffect, useRef, useState } from 'react';
import { UNDO_MS } from './undo';

export interface UndoOffer {
  id: number;
  text: string;
  undo: (() => void) | null; // none: a note only
}

export function useUndo() {
  const [offer, setOffer] = useState<UndoOffer | null>(null);
  const shown = useRef(offer);
  shown.current = offer;
  const next = useRef(1);

  useEffect(() => {
    if (offer === null) return;
    const timer = setTimeout(() => setOffer((now) => (now?.id === offer.id ? null : now)), UNDO_MS);
    return () => clearTimeout(timer);
  }, [offer]);

  const offerUndo = useCallback((text: string, undo: (() => void) | null) => {
    setOffer({ id: next.current++, text, undo });
  }, []);
  const dismiss = useCallback(() => setOffer(null), []);
  const takeUndo = useCallback(() => {
    const taken = shown.current;
    setOffer(null);
    taken?.undo?.();
  }, []);
  return { offer, offerUndo, dismiss, takeUndo };
}
