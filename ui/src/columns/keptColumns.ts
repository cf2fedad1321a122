// The columns a vertical merge writes, as the analysis panel shows them: every matched chip that
// is not excluded, in the user's order, then every selected unmatched chip that is not excluded,
// in the order of the unmatched chips. The merge request lists exactly these, so a matched column
// that some file lacks is written (empty for that file's rows), and "None" writes no unmatched
// column. The source-file column, when on, follows them in the program.
import { sharedColumns, unmatchedColumns, validFiles } from '../presets/fileColumns';
import type { FileEntry } from '../types';
import { displayedMatched } from './chips';
import { verticalExclusions } from './exclusions';

export interface KeptColumnsSource {
  files: FileEntry[];
  keepUnmatched: boolean;
  selectedUnmatched: string[];
  matchedColumnOrder: string[];
}

export function keptColumns(source: KeptColumnsSource): string[] {
  const valid = validFiles(source.files);
  const excluded = verticalExclusions(valid);
  const matched = displayedMatched(source.matchedColumnOrder, sharedColumns(valid), valid);
  const selected = new Set(source.selectedUnmatched);
  const unmatched = source.keepUnmatched ? unmatchedColumns(valid).filter((column) => selected.has(column)) : [];
  return [...matched, ...unmatched].filter((column) => !excluded.has(column));
}

// The unmatched selection after the file list changed: while it holds every unmatched column
// (at first there is none, and then none is left out), the columns that newly become unmatched
// are selected too, so that "Keep unmatched columns" keeps them until the user leaves one out.
export function selectionAfterFilesChange(selected: string[], before: FileEntry[], after: FileEntry[]): string[] {
  const chosen = new Set(selected);
  const was = unmatchedColumns(validFiles(before));
  if (!was.every((column) => chosen.has(column))) return selected;
  const added = unmatchedColumns(validFiles(after)).filter((column) => !chosen.has(column));
  return added.length === 0 ? selected : [...selected, ...added];
}

// Whether a selection holds every unmatched column of these files (the state pages before the
// explicit list kept as an empty selection).
export function selectsEveryUnmatched(selected: string[], files: FileEntry[]): boolean {
  const chosen = new Set(selected);
  return unmatchedColumns(validFiles(files)).every((column) => chosen.has(column));
}

