// The "Result columns" section: exactly the header that Merge & Save writes, in the written
// order, worked out from the merge request the page would send and the columns each file loads
// with. It follows the program's merge step by step: loading with each file's exclusions, the
// vertical stack (common or all columns, the unmatched selection, the source-file column last),
// the horizontal join (the key column always loaded, clashing names renamed, skipped or left out)
// or placement by position, then the removal of every excluded name and the column order.
import { buildMergeRequest, type MergeOptions } from '../merge/mergeRequest';
import { columnsOf, validFiles } from '../presets/fileColumns';
import type { FileEntry, MergeRequest } from '../types';
import { freeSuffixedName } from './freeName';
import { sourceColumnName } from './sourceColumn';

// One written column: its name, and the valid file it comes from (null: from every file).
export interface ResultColumn {
  col: string;
  fileIdx: number | null;
}

const hasRepeat = (names: string[]) => new Set(names).size !== names.length;

// The header written for `request`, whose i-th file loads the columns `columns[i]` (read with the
// header split, as the program loads them). null when the merge would fail instead of writing.
export function writtenColumns(request: MergeRequest, columns: string[][]): ResultColumn[] | null {
  const { files, settings } = request;
  if (files.length === 0) return [];
  // A file whose header repeats a name fails to load, whatever it excludes.
  if (columns.some(hasRepeat)) return null;

  let items: ResultColumn[] | null;
  if (settings.mergeDirection === 'horizontal') {
    const joining = settings.joinColumns.length > 0 && settings.joinColumns[0] !== '';
    items = joining ? joined(request, columns) : byPosition(request, columns);
  } else {
    if (settings.keepColumns && hasRepeat(settings.keepColumns)) return null;
    items = stacked(request, columns);
    if (settings.addSourceColumn) {
      const name = sourceColumnName(columns, files.map((file) => file.excludedColumns));
      items.push({ col: name, fileIdx: null });
    }
    // Every name any file excludes is removed from the result, also where another file had it.
    const excluded = new Set(files.flatMap((file) => file.excludedColumns));
    items = items.filter((item) => !excluded.has(item.col));
  }
  return items && ordered(items, settings.columnOrder, settings.strictColumnOrder);
}

function loadedColumns(request: MergeRequest, columns: string[][], keep: (i: number) => string = () => ''): string[][] {
  return request.files.map((file, i) => {
    const excluded = new Set(file.excludedColumns.filter((name) => name !== keep(i)));
    return columns[i].filter((name) => !excluded.has(name));
  });
}

function stacked(request: MergeRequest, columns: string[][]): ResultColumn[] {
  const { keepUnmatched, selectedUnmatchedColumns } = request.settings;
  const tables = loadedColumns(request, columns);
  const sets = tables.map((names) => new Set(names));
  // A file left without columns (empty, or every column excluded) has no rows and takes no part
  // in the common columns.
  const counted = sets.filter((_, i) => tables[i].length > 0);
  const inEvery = (name: string) => counted.every((set) => set.has(name));
  const common = (tables.find((names) => names.length > 0) ?? []).filter(inEvery);
  const union = [...new Set(tables.flat())];
  const { keepColumns } = request.settings;
  let names: string[];
  if (keepColumns) {
    // Exactly the listed names, where any file loads them.
    const present = new Set(union);
    names = keepColumns.filter((name) => present.has(name));
  } else if (!keepUnmatched) names = common;
  else if (selectedUnmatchedColumns.length === 0) names = union;
  else {
    const wanted = new Set([...common, ...selectedUnmatchedColumns]);
    names = union.filter((name) => wanted.has(name));
  }
  return names.map((col) => ({ col, fileIdx: inEvery(col) ? null : sets.findIndex((set) => set.has(col)) }));
}

// Join mode: file 1 is the start; each later file is joined on its key column, which is loaded
// even when excluded and written once, under file 1's key.
function joined(request: MergeRequest, columns: string[][]): ResultColumn[] | null {
  const { joinColumns, renameDuplicates, skipDuplicateColumns } = request.settings;
  const keyOf = (i: number) => joinColumns[i] || joinColumns[0];
  const tables = loadedColumns(request, columns, keyOf);
  if (!tables[0].includes(keyOf(0))) return null;

  const items: ResultColumn[] = tables[0].map((col) => ({ col, fileIdx: 0 }));
  const taken = new Set(tables[0]);
  for (let i = 1; i < tables.length; i++) {
    const key = keyOf(i);
    const right = [...tables[i]];
    if (!right.includes(key)) return null;
    const clashing = right.filter((name) => name !== key && taken.has(name));
    // New names are free on both sides of the join.
    const names = new Set([...taken, ...right]);
    for (const name of clashing) {
      if (renameDuplicates) {
        const renamed = freeSuffixedName(name, i + 1, (candidate) => names.has(candidate));
        names.add(renamed);
        right[right.indexOf(name)] = renamed;
      } else if (skipDuplicateColumns) {
        right.splice(right.indexOf(name), 1);
      }
    }
    // Clashes left as they are are left out by the join.
    for (const col of right) {
      if (col === key || taken.has(col)) continue;
      taken.add(col);
      items.push({ col, fileIdx: i });
    }
  }
  return items;
}

// Position mode: every column side by side; a repeated name is renamed, skipped or kept (and then
// fails the merge).
function byPosition(request: MergeRequest, columns: string[][]): ResultColumn[] | null {
  const { renameDuplicates, skipDuplicateColumns } = request.settings;
  const used = new Set<string>();
  const items: ResultColumn[] = [];
  loadedColumns(request, columns).forEach((table, i) => {
    const own = new Set(table); // the file's own names stay its columns' names
    for (const name of table) {
      let col = name;
      if (used.has(name)) {
        if (renameDuplicates) col = freeSuffixedName(name, i + 1, (candidate) => used.has(candidate) || own.has(candidate));
        else if (skipDuplicateColumns) continue;
      }
      used.add(col);
      items.push({ col, fileIdx: i });
    }
  });
  return hasRepeat(items.map((item) => item.col)) ? null : items;
}

// The listed names the result has, in list order, then (unless strict) the others in their order.
function ordered(items: ResultColumn[], columnOrder: string[], strict: boolean): ResultColumn[] | null {
  if (columnOrder.length === 0) return items;
  const byName = new Map(items.map((item) => [item.col, item]));
  const listed = columnOrder.filter((name) => byName.has(name));
  if (hasRepeat(listed)) return null;
  const listedSet = new Set(columnOrder);
  const rest = strict ? [] : items.filter((item) => !listedSet.has(item.col));
  return [...listed.map((name) => byName.get(name)!), ...rest];
}

// The section's list for the page as it stands: empty without a valid file, and when the merge
// would fail.
export function resultColumns(state: { files: FileEntry[] } & MergeOptions): ResultColumn[] {
  const request = buildMergeRequest(state, '');
  return writtenColumns(request, validFiles(state.files).map(columnsOf)) ?? [];
}

// Runs of consecutive items with the same source, each drawn as one row of chips.
export function resultRuns(items: ResultColumn[]): ResultColumn[][] {
  const runs: ResultColumn[][] = [];
  for (const item of items) {
    const last = runs[runs.length - 1];
    if (last && last[0].fileIdx === item.fileIdx) last.push(item);
    else runs.push([item]);
  }
  return runs;
}

export const SOURCE_COLOURS = ['#1a56a0', '#5e35b1', '#c46a00', '#00695c', '#c2185b', '#6a1b9a'];

export function sourceColour(fileIdx: number): string {
  return SOURCE_COLOURS[fileIdx % SOURCE_COLOURS.length];
}

// The legend shows in horizontal mode, or when any item comes from one file only.
export function showsLegend(direction: string, items: ResultColumn[]): boolean {
  return direction === 'horizontal' || items.some((item) => item.fileIdx !== null);
}
