import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { probeSavedFiles } from '../intake/restore';
import type { ParsedFileMeta } from '../types';
import type { StateChange } from './fileActions';
import { initialPageState, type PageState } from './pageState';
import { offerStands, restoredState, restoreOfferLabel, sessionOf, shouldWrite, type SavedSession } from './session';
import { readKeptSession, SessionWriter, writeSession } from './sessionStore';

const untouched = () => JSON.stringify(sessionOf(initialPageState()));

// Keeps the working session in the store as it changes, and offers at start the one an unclean
// end left behind. Gives the offer's label (null: nothing to offer), whether a restore runs, and
// the actions of the offer.
export function useSession(state: PageState, apply: (change: StateChange) => void) {
  const [offer, setOffer] = useState<SavedSession | null>(null);
  const [ready, setReady] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const lastWritten = useRef<string | null>(untouched());
  const writer = useRef<SessionWriter<PageState> | null>(null);
  writer.current ??= new SessionWriter((kept: PageState) => writeSession(sessionOf(kept)));

  useEffect(() => {
    readKeptSession(sessionOf(initialPageState()).options).then(
      (kept) => {
        setOffer(kept);
        setReady(true);
      },
      () => setReady(true),
    );
  }, []);

  const standing = offerStands(offer !== null, state);
  // Files listed by the user withdraw the offer for good: the session written from then on
  // replaces the kept one.
  const withdrawn = offer !== null && !standing && !restoring;
  useEffect(() => {
    if (withdrawn) setOffer(null);
  }, [withdrawn]);
  useEffect(() => {
    const next = JSON.stringify(sessionOf(state));
    if (!shouldWrite(next, lastWritten.current, ready, standing)) return;
    lastWritten.current = next;
    writer.current?.offer(state);
  }, [state, ready, standing]);

  const restore = useCallback(async () => {
    if (offer === null) return;
    setRestoring(true);
    const probe = (args: Record<string, unknown>) => invoke<ParsedFileMeta>('probe_sheet', args);
    const entries = await probeSavedFiles(offer.files, probe);
    apply((s) => restoredState(s, offer, entries));
    setOffer(null);
    setRestoring(false);
  }, [offer, apply]);

  const dismiss = useCallback(() => setOffer(null), []);

  return { label: standing ? restoreOfferLabel(offer) : null, restoring, restore, dismiss };
}
