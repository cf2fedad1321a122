import { useCallback, useRef } from 'react';
import { invoke } from '../bridge';
import { runIntake } from '../intake/intake';
import type { FileEntry, ParsedFileMeta } from '../types';
import { fileActions, type StateChange } from './fileActions';

const probe = (path: string) => invoke<ParsedFileMeta>('parse_file', { path });

// The file intake of the page: received paths show as "Reading…" rows at once, are probed one
// after another, and each joins the list as soon as its own probe answered. Returns the function that takes received paths with the file list they
// arrived at (a window drop) or, without one, the list as it is now (the dialog).
export function useFileIntake(files: FileEntry[], apply: (change: StateChange) => void) {
  const listed = useRef(files);
  listed.current = files;
  // Normalised paths being probed by every running intake of this page.
  const pending = useRef(new Set<string>());
  const pendingChanged = (s: Parameters<StateChange>[0]) => ({ ...s, pendingPaths: new Set(pending.current) });

  return useCallback(
    (paths: string[], at: FileEntry[] = listed.current) => {
      const run = runIntake(paths, at, pending.current, probe, {
        started: (kept) => apply(fileActions.startReading(kept)),
        answered: (path, entry) => apply(fileActions.answered(path, entry)),
      });
      apply(pendingChanged);
      void run.finally(() => apply(pendingChanged));
    },
    [apply],
  );
}
