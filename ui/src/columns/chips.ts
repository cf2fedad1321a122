// What each column chip of the analysis panels shows and does.
import { columnUnion } from '../presets/fileColumns';
import type { FileEntry } from '../types';

// The matched list as shown: the user's order of the matched columns, or before there is one,
// the matched columns in the order the files first give them.
export function displayedMatched(matchedColumnOrder: string[], shared: string[], valid: FileEntry[]): string[] {
  const sharedSet = new Set(shared);
  const source = matchedColumnOrder.length > 0 ? matchedColumnOrder : columnUnion(valid);
  return source.filter((column) => sharedSet.has(column));
}

export interface MatchedChip {
  column: string;
  excluded: boolean;
  tooltip: string;
}

export function matchedChips(displayed: string[], excluded: ReadonlySet<string>): MatchedChip[] {
  return displayed.map((column) => {
    const isExcluded = excluded.has(column);
    return {
      column,
      excluded: isExcluded,
      tooltip: isExcluded ? 'Click to include · drag to reorder' : 'Click to exclude · drag to reorder',
    };
  });
}

export type UnmatchedState = 'excluded' | 'selected' | 'available';

export interface UnmatchedChip {
  column: string;
  state: UnmatchedState;
  label: string;
  tooltip: string;
}

export function unmatchedChips(unmatched: string[], excluded: ReadonlySet<string>, selected: string[]): UnmatchedChip[] {
  const selectedSet = new Set(selected);
  return unmatched.map((column) => {
    if (excluded.has(column)) return { column, state: 'excluded', label: column, tooltip: 'Click to include' };
    if (selectedSet.has(column)) return { column, state: 'selected', label: `✓ ${column}`, tooltip: 'Click to exclude' };
    return { column, state: 'available', label: column, tooltip: 'Click to include' };
  });
}

// The selection after a click on an unmatched chip that is not excluded.
export function toggledSelection(selected: string[], column: string): string[] {
  return selected.includes(column) ? selected.filter((name) => name !== column) : [...selected, column];
}

// "1 of 2 unmatched columns will be included", counted on the chips as drawn: a chip counts when
// it shows as selected (ticked, not crossed out), which is exactly when the merge writes its
// column. A selected name that is no unmatched column any more (it became matched, was mapped, or
// its file was removed) counts nowhere.
export function selectionLine(chips: readonly UnmatchedChip[]): string {
  const included = chips.filter((chip) => chip.state === 'selected').length;
  return `${included} of ${chips.length} unmatched column${chips.length === 1 ? '' : 's'} will be included`;
}

export type HorizontalState = 'skipped' | 'excluded' | 'included';

export interface HorizontalChip {
  column: string;
  state: HorizontalState;
  tooltip: string;
}

const HORIZONTAL_TOOLTIPS: Record<HorizontalState, string> = {
  skipped: 'Skipped (duplicate)',
  excluded: 'Click to include',
  included: 'Click to exclude',
};

// `takenBefore`: the columns earlier valid files give (their columns less their exclusions).
export function horizontalChips(
  columns: string[],
  excludedColumns: string[],
  takenBefore: ReadonlySet<string>,
  skipDuplicateColumns: boolean,
): HorizontalChip[] {
  const excluded = new Set(excludedColumns);
  return columns.map((column) => {
    const state: HorizontalState =
      skipDuplicateColumns && takenBefore.has(column) ? 'skipped' : excluded.has(column) ? 'excluded' : 'included';
    return { column, state, tooltip: HORIZONTAL_TOOLTIPS[state] };
  });
}

// Removes the item at `from` and inserts it at `to` of the shortened list.
export function moveItem<T>(items: T[], from: number, to: number): T[] {
  if (from === to || from < 0 || from >= items.length || to < 0 || to >= items.length) return items;
  const next = [...items];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}
