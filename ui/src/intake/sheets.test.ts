import { expect, it } from 'vitest';
import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { withReprobed } from './reprobe';
import { otherSheets, rowKey, sheetChoicesOf, withSheetRows } from './sheets';

const sheet = (file: FileEntry, sheetIndex: number, columns: string[]): FileEntry => ({
  ...file,
  meta: { ...file.meta, columns },
  config: { ...file.config, sheetIndex },
});
const book = { ...entry('months.xlsx', ['id']), meta: { ...entry('months.xlsx', ['id']).meta, sheets: ['Jan', 'Feb', 'Mar'] } };
const other = entry('other.csv', ['id']);

it('lists the other sheets of a workbook after its rows, each row known by path and sheet', () => {
  const files = [book, other];
  expect(otherSheets(files, 0)).toEqual([1, 2]);
  const added = withSheetRows(files, book.meta.path, [sheet(book, 1, ['id']), sheet(book, 2, ['id'])]);
  expect(added.map(rowKey)).toEqual(['/data/months.xlsx#0', '/data/months.xlsx#1', '/data/months.xlsx#2', '/data/other.csv#0']);
  expect(otherSheets(added, 0)).toEqual([]);
  // Nothing twice: a sheet listed meanwhile is not added again.
  expect(withSheetRows(added, book.meta.path, [sheet(book, 1, ['id'])])).toBe(added);
  // A row may switch only to a sheet no other row of its workbook shows.
  expect(sheetChoicesOf([book, sheet(book, 2, ['id'])], 0)).toEqual([0, 1]);
});

it('a new probe replaces the row of that sheet, not the first row of the path', () => {
  const files = [book, sheet(book, 1, ['id'])];
  const next = withReprobed(files, book.meta.path, { sheetIndex: 1, headerRow: 11 }, { meta: { ...book.meta, columns: ['Key'] } }, 1);
  expect(next.map((file) => [file.config.headerRow, file.meta.columns])).toEqual([
    [0, ['id']],
    [11, ['Key']],
  ]);
});
