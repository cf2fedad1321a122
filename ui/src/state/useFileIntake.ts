import { useCallback, useRef } from 'react';
import { invoke } from '../bridge';
import { normalizePath, runIntake } from '../intake/intake';
import type { FileEntry, ParsedFileMeta } from '../types';
import { fileActions, type StateChange } from './fileActions';

const probe = (path: string) => invoke<ParsedFileMeta>('parse_file', { path });

// The file intake of the page: received paths show as "Reading…" rows at once, are probed one
// after another, and each joins the list as soon as its own probe answered. Returns `intake`, the
// function that takes received paths with the file list they arrived at (a window drop) or, without
// one, the list as it is now (the dialog); and `stopReading`, which takes files off the reading rows:
// a file not probed yet is skipped, the answer of one being probed is dropped, and the same file
// dropped again is read anew.
export function useFileIntake(files: FileEntry[], apply: (change: StateChange) => void) {
  const listed = useRef(files);
  listed.current = files;
  // Normalised paths being probed by every running intake of this page.
  const pending = useRef(new Set<string>());
  const pendingChanged = (s: Parameters<StateChange>[0]) => ({ ...s, pendingPaths: new Set(pending.current) });

  const intake = useCallback(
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
  const stopReading = useCallback(
    (paths: readonly string[]) => {
      for (const path of paths) {
        pending.current.delete(normalizePath(path));
        apply(fileActions.stopReading(path));
      }
      apply(pendingChanged);
    },
    [apply],
  );
  return { intake, stopReading };
}
