import { entry } from '../testing/fileEntries';
import type { FileEntry, ParsedFileMeta } from '../types';
import { OTHER_ROW, firstRowsOf, headerRowChoice, rowLabel, sheetOptions, typedHeaderRow, withReprobed } from './reprobe';

const book = (sheets: string[], options: Parameters<typeof entry>[2] = {}): FileEntry => {
  const file = entry('book.xlsx', ['id', 'name', 'note'], options);
  return { ...file, meta: { ...file.meta, sheets } };
};
const probed = (columns: string[], rowCount: number): ParsedFileMeta => ({
  path: '/data/book.xlsx',
  filename: 'book.xlsx',
  format: 'xlsx',
  sheets: ['A', 'B'],
  rowCount,
  columns,
  previewRows: [],
});

describe('sheetOptions', () => {
  it.each([
    [['A', 'B'], {}, ['A', 'B']],
    [['Only'], {}, []],
    [[], {}, []],
    [['A', 'B'], { error: 'Could not open file: x' }, []],
  ] as const)('sheets %j, %j offers %j', (sheets, options, expected) => {
    expect(sheetOptions(book([...sheets], options))).toEqual(expected);
  });
});

describe('withReprobed', () => {
  const other = entry('other.csv', ['id']);

  it('takes the new probe and choice, keeping exclusions of columns that remain', () => {
    const files = [other, book(['A', 'B'], { excluded: ['name', 'note'] })];
    const after = withReprobed(files, '/DATA/book.xlsx', { sheetIndex: 1, headerRow: 2 }, { meta: probed(['id', 'name'], 7) });
    expect(after[0]).toBe(other);
    expect(after[1].meta.rowCount).toBe(7);
    expect(after[1].config).toMatchObject({ sheetIndex: 1, headerRow: 2, excludedColumns: ['name'] });
    expect(after[1].error).toBeNull();
  });

  it('keeps the row as it was on a failure, with the message, and clears the message on success', () => {
    const files = [book(['A', 'B'])];
    const failed = withReprobed(files, '/data/book.xlsx', { sheetIndex: 1, headerRow: 0 }, { error: 'Sheet index 1 out of range' });
    expect(failed[0]).toEqual({ ...files[0], reprobeError: 'Sheet index 1 out of range' });
    const mended = withReprobed(failed, '/data/book.xlsx', { sheetIndex: 1, headerRow: 0 }, { meta: probed(['x'], 1) });
    expect(mended[0].reprobeError).toBeUndefined();
    expect(mended[0].config.sheetIndex).toBe(1);
  });

  it('leaves the list alone when the file was removed meanwhile', () => {
    const files = [other];
    expect(withReprobed(files, '/data/book.xlsx', { sheetIndex: 1, headerRow: 0 }, { meta: probed(['x'], 1) })).toBe(files);
  });
});

describe('header row choice', () => {
  const titled = (): FileEntry => {
    const file = entry('titled.csv', ['Sales report']);
    return { ...file, meta: { ...file.meta, previewRows: [['region;total'], ['N;1']] } };
  };
  const header = (columns: string[]): ParsedFileMeta => ({ ...probed(columns, 1), path: '/data/titled.csv' });

  it('offers the first rows, and keeps them while a lower header row is chosen on the same sheet', () => {
    const rows = [['Sales report'], ['region;total'], ['N;1']];
    expect(firstRowsOf(titled())).toEqual(rows);
    const [chosen] = withReprobed([titled()], '/data/titled.csv', { sheetIndex: 0, headerRow: 1 }, { meta: header(['region', 'total']) });
    expect(chosen.meta.columns).toEqual(['region', 'total']);
    expect(firstRowsOf(chosen)).toEqual(rows);
    const [back] = withReprobed([chosen], '/data/titled.csv', { sheetIndex: 0, headerRow: 0 }, { meta: titled().meta });
    expect(firstRowsOf(back)).toEqual(rows);
    // Another sheet's rows are unknown until it is probed at row 0.
    const [other] = withReprobed([chosen], '/data/titled.csv', { sheetIndex: 1, headerRow: 2 }, { meta: header(['x']) });
    expect(firstRowsOf(other)).toEqual([]);
  });

  it('labels rows by number and text, cut short', () => {
    expect(rowLabel(['a', 'b'], 0)).toBe('Row 1: a | b');
    expect(rowLabel(['x'.repeat(26)], 2)).toBe(`Row 3: ${'x'.repeat(26)}`);
    expect(rowLabel(['x'.repeat(27)], 2)).toBe(`Row 3: ${'x'.repeat(25)}…`);
  });
});

describe('first rows offered for the header choice', () => {
  it.each<[string, FileEntry]>([
    ['a file that failed', { ...entry('bad.csv', []), error: 'Could not read file', meta: { ...entry('x.csv', ['a']).meta, previewRows: [['1']] } }],
    ['a file without columns', entry('empty.csv', [])],
  ])('none for %s', (_, file) => {
    expect(firstRowsOf(file)).toEqual([]);
  });

  it('rows read in another encoding are not kept: they are other rows', () => {
    const file = entry('old.csv', ['Caf\u00c3\u00a9']);
    const rows = firstRowsOf(file);
    expect(rows).toEqual([['Caf\u00c3\u00a9']]);
    const path = '/data/old.csv';
    const [lower] = withReprobed([file], path, { sheetIndex: 0, headerRow: 1 }, { meta: { ...probed(['x'], 1), path } });
    expect(firstRowsOf(lower)).toEqual(rows);
    const [recoded] = withReprobed([file], path, { sheetIndex: 0, headerRow: 1, encoding: 'latin-1' }, { meta: { ...probed(['x'], 1), path } });
    expect(firstRowsOf(recoded)).toEqual([]);
  });
});

describe('the header row as one control', () => {
  const rows = [['Title'], ['a', 'b']];
  // The choice shown, and whether the number field shows beside it.
  it.each<[string, number, boolean, string, boolean]>([
    ['the first row', 0, false, '0', false],
    ['the second row', 1, false, '1', false],
    ['"Other row…" chosen: the number field opens', 0, true, OTHER_ROW, true],
    ['a row below the rows offered: named, with its number', 11, false, '11', true],
  ])('%s', (_, headerRow, typing, value, showsNumber) => {
    const choice = headerRowChoice(rows, headerRow, typing);
    expect([choice.value, choice.showsNumber]).toEqual([value, showsNumber]);
    expect(choice.options.map((option) => option.value)).toContain(value);
    expect(choice.options.at(-1)).toEqual({ value: OTHER_ROW, text: 'Other row…' });
  });

  // What a typed number chooses (the header row counted from 0), from row 1 chosen now.
  it.each<[string, number | null]>([
    ['12', 11],
    [' 3 ', 2],
    ['1', null], // the row already chosen
    ['0', null],
    ['-2', null],
    ['2.5', null],
    ['', null],
    ['abc', null],
  ])('typed %j', (text, row) => {
    expect(typedHeaderRow(text, 0)).toBe(row);
  });
});
