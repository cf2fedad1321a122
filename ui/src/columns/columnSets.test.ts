// The derived column sets the analysis panels, the result columns and the request read.
import { columnUnion, keptMatchedOrder, sharedColumns, splitHeaderColumns, unmatchedColumns, validFiles } from '../presets/fileColumns';
import { entry } from '../testing/fileEntries';
import { displayedMatched } from './chips';

describe('header split', () => {
  it.each<[string, string[], string[]]>([
    ['one name holding tabs is the tab-separated names, empty pieces dropped', ['id\tname\t\tcity'], ['id', 'name', 'city']],
    ['leading and trailing tabs', ['\tid\t'], ['id']],
    ['only tabs gives no column', ['\t\t'], []],
    ['two names are read as they stand', ['a\tb', 'c'], ['a\tb', 'c']],
    ['one name without a tab', ['id'], ['id']],
    ['no names', [], []],
  ])('%s', (_, columns, expected) => {
    expect(splitHeaderColumns(columns)).toEqual(expected);
  });
});

describe('derived column sets', () => {
  const failed = entry('bad.xlsx', [], { error: 'Could not open' });
  const empty = entry('empty.csv', []);
  const a = entry('a.csv', ['id', 'name']);
  const b = entry('b.csv', ['city', 'id']);
  const split = entry('c.tsv', ['zip\tname\tid']);

  it.each<[string, typeof a[], string[], string[], string[]]>([
    ['the base file gives the matched columns; the others add the unmatched ones', [a, b], ['id', 'name'], ['id', 'name', 'city'], ['city']],
    ['failed files and files without columns take no part', [failed, empty, b, a], ['city', 'id'], ['city', 'id', 'name'], ['name']],
    ['columns are read with the header split', [split, a], ['zip', 'name', 'id'], ['zip', 'name', 'id'], []],
    ['only failed files: nothing', [failed], [], [], []],
  ])('%s', (_, files, shared, union, unmatched) => {
    const valid = validFiles(files);
    expect(sharedColumns(valid)).toEqual(shared);
    expect(columnUnion(valid)).toEqual(union);
    expect(unmatchedColumns(valid)).toEqual(unmatched);
  });

  it.each<[string, string[], typeof a[], string[]]>([
    ['the base file order to begin with', [], [b, a], ['city', 'id']],
    ['the user order stays; new matched columns follow in base order', ['name', 'id'], [entry('x.csv', ['id', 'v', 'name', 'w'])], ['name', 'id', 'v', 'w']],
    ['columns no longer matched leave it', ['name', 'id'], [b], ['id', 'city']],
    ['excluded columns stay in it', ['name', 'id'], [entry('a.csv', ['id', 'name'], { excluded: ['name'] })], ['name', 'id']],
  ])('matched column order upkeep: %s', (_, order, files, expected) => {
    expect(keptMatchedOrder(order, validFiles(files))).toEqual(expected);
  });

  it('shows the user order restricted to the matched columns, else the matched columns in union order', () => {
    expect(displayedMatched(['b', 'gone', 'a'], ['a', 'b'], [])).toEqual(['b', 'a']);
    expect(displayedMatched([], ['a', 'b'], [entry('x.csv', ['b', 'a'])])).toEqual(['b', 'a']);
  });
});
