import { useCallback, useRef } from 'react';
import { invoke } from '../bridge';
import { probeSheetArgs, type SheetChoice } from '../intake/reprobe';
import type { ParsedFileMeta } from '../types';
import { fileActions, type StateChange } from './fileActions';
import { rowNoteFor } from './rowNotes';

// Probes a listed file again with another sheet or header row. Only the latest choice of a file
// applies: an earlier probe that answers late is dropped.
export function useSheetChoice(apply: (change: StateChange) => void) {
  const latest = useRef(new Map<string, number>());
  return useCallback(
    // `sheetIndex`: the sheet the row shows now, which tells apart rows of one workbook.
    (path: string, choice: SheetChoice, sheetIndex?: number) => {
      const key = `${path}#${sheetIndex ?? ''}`;
      const ticket = (latest.current.get(key) ?? 0) + 1;
      latest.current.set(key, ticket);
      const settle = (outcome: { meta: ParsedFileMeta } | { error: string }) => {
        if (latest.current.get(key) === ticket) apply(fileActions.reprobed(path, choice, outcome, sheetIndex));
      };
      invoke<ParsedFileMeta>('probe_sheet', probeSheetArgs(path, choice)).then(
        (meta) => settle({ meta }),
        // The file is listed: a not-found answer means it was moved or deleted since.
        (error: unknown) => settle({ error: rowNoteFor(String(error)) }),
      );
    },
    [apply],
  );
}
