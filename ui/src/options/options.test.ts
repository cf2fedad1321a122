import { entry } from '../testing/fileEntries';
import { defaultJoinColumn, joinsOnKey, keptJoinColumns, withJoinColumn } from './joinColumns';
import { defaultFormatFor, formatAfterFilesChange } from './outputFormat';

describe('join columns', () => {
  const a = entry('a.csv', ['id', 'name']);
  const b = entry('b.csv', ['code', 'id']);
  const c = entry('c.csv', ['name', 'code', 'id']);
  const empty = entry('e.csv', []);

  it.each<[string, typeof a[], string]>([
    ['the first column of the first file that every file has', [a, b], 'id'],
    ['files without columns do not count', [empty, c, b], 'code'],
    ['none with fewer than two files with columns', [a, empty], ''],
    ['none without a common column', [entry('x.csv', ['x']), a], ''],
    ['header split applies', [entry('t.tsv', ['k\tv']), entry('u.csv', ['v'])], 'v'],
  ])('default: %s', (_, valid, expected) => {
    expect(defaultJoinColumn(valid)).toBe(expected);
  });

  it.each<[string, string[], typeof a[], string[]]>([
    ['a new file resets every entry to the default', ['name'], [a, b], ['id', 'id']],
    ['choices stay while the file at their position has them', ['name', 'code'], [a, b], ['name', 'code']],
    ['after a reorder a choice is tested against the file now there', ['name', 'code'], [b, a], ['', '']],
    ['"none" stays none', ['', 'id'], [a, b], ['', 'id']],
    ['no valid file gives an empty list', ['id'], [], []],
  ])('upkeep: %s', (_, joinColumns, valid, expected) => {
    expect(keptJoinColumns(joinColumns, valid)).toEqual(expected);
  });

  it('choosing an entry gives one entry per valid file', () => {
    expect(withJoinColumn([], 3, 1, 'id')).toEqual(['', 'id', '']);
    expect(withJoinColumn(['a', 'b', 'c'], 2, 0, '')).toEqual(['', 'b']);
  });

  it('joins only when the base file has a join column', () => {
    expect(joinsOnKey(['id', ''])).toBe(true);
    expect(joinsOnKey(['', 'id'])).toBe(false);
    expect(joinsOnKey([])).toBe(false);
  });
});

describe('default output format', () => {
  it.each([
    ['csv', 'csv'],
    ['TSV', 'tsv'],
    ['txt', 'txt'],
    ['xlsx', 'xlsx'],
    ['xls', 'xlsx'],
    ['ods', 'xlsx'],
  ])('a first file of format %s gives %s', (fileFormat, expected) => {
    expect(defaultFormatFor(fileFormat)).toBe(expected);
  });

  it.each<[string, string | null, string | null, string]>([
    ['the first valid file added', null, 'csv', 'csv'],
    ['another format comes first', 'xlsx', 'csv', 'csv'],
    ['the same format stays first: the choice holds', 'csv', 'csv', 'tsv'],
    ['the last valid file removed: the choice holds', 'csv', null, 'tsv'],
  ])('%s', (_, before, after, expected) => {
    expect(formatAfterFilesChange('tsv', before, after)).toBe(expected);
  });
});
