// A preset keeps each file's column map and named delimiter, takes them back by file name, and
// reads as before where it has none.
import { describe, expect, it } from 'vitest';
import { mapColumn } from '../columns/columnMap';
import { buildMergeRequest } from '../merge/mergeRequest';
import { withFiles } from '../state/fileUpkeep';
import { initialPageState } from '../state/pageState';
import { entry, preset } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { headerColumnsOf } from './fileColumns';
import { buildPresetDocument, readPresetDocument } from './presetDocument';
import { quickRunRequest, takeOverForEditing, takeOverForQuickRun } from './presetTakeOver';

const exports = (suffix: string): FileEntry[] => [
  entry(`a${suffix}.csv`, ['Customer ID', 'Total']),
  entry(`b${suffix}.csv`, ['customer_id', 'Total']),
  { ...entry(`c${suffix}.txt`, ['CustomerID', 'Total']) },
];

function mapped(files: FileEntry[]): FileEntry[] {
  let next = mapColumn(files, headerColumnsOf, 'customer_id', 'Customer ID').files;
  next = mapColumn(next, headerColumnsOf, 'CustomerID', 'Customer ID').files;
  return next.map((file, i) => (i === 2 ? { ...file, config: { ...file.config, delimiter: '|' } } : file));
}

describe('preset file settings', () => {
  it('round-trip: saved from this month, a quick run next month sends the same maps and delimiter', () => {
    const state = withFiles(initialPageState(), mapped(exports('')));
    const doc = readPresetDocument(JSON.parse(JSON.stringify(buildPresetDocument('Monthly', state))))!;
    expect(doc.fileSettings).toEqual([
      { filename: 'b.csv', columnMap: { customer_id: 'Customer ID' } },
      { filename: 'c.txt', columnMap: { CustomerID: 'Customer ID' }, delimiter: '|' },
    ]);
    const saved = buildMergeRequest(state, '/out.csv');

    // Next month's files have the same names, listed in another order.
    const next = withFiles(initialPageState(), [...exports('')].reverse());
    const taken = takeOverForQuickRun({ ...doc, format: 'csv' }, next);
    expect(taken.message).toBeUndefined();
    const request = quickRunRequest({ ...doc, format: 'csv' }, taken.state!, '/out.csv');
    expect(request.files.map((file) => [file.path, file.columnMap, file.delimiter])).toEqual(
      saved.files.map((file) => [file.path, file.columnMap, file.delimiter]),
    );
    expect(takeOverForEditing(doc, next).state!.matchedColumnOrder).toEqual(['Customer ID', 'Total']);
  });

  it('a preset without the member reads and applies as before; a malformed one is skipped', () => {
    const plain = buildPresetDocument('Plain', withFiles(initialPageState(), exports('')));
    expect('fileSettings' in plain).toBe(false);
    const files = [entry('b.csv', ['customer_id', 'Total'])];
    const taken = takeOverForEditing(preset({}), withFiles(initialPageState(), files));
    expect(taken.state!.files[0].config.columnMap).toEqual({});
    expect(readPresetDocument({ ...preset({}), fileSettings: [{ filename: 'b.csv', columnMap: { a: 1 } }] })).toBeNull();
    expect(readPresetDocument({ ...preset({}), fileSettings: {} })).toBeNull();
  });

  it('gives a workbook listed twice its entries row by row', () => {
    const first = entry('book.xlsx', ['id', 'x']);
    const second = { ...entry('book.xlsx', ['ID', 'y']), config: { ...entry('book.xlsx', []).config, sheetIndex: 1 } };
    const doc = preset({
      fileSettings: [
        { filename: 'book.xlsx', columnMap: { id: 'Key' } },
        { filename: 'BOOK.xlsx', columnMap: { ID: 'Key' } },
      ],
    });
    const taken = takeOverForEditing(doc, withFiles(initialPageState(), [first, second]));
    expect(taken.state!.files.map((file) => file.config.columnMap)).toEqual([{ id: 'Key' }, { ID: 'Key' }]);
  });
});
