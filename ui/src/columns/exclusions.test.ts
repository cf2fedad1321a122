import { entry, exclusions } from '../testing/fileEntries';
import {
  anyExclusion,
  excludeAllColumns,
  includeAllColumns,
  resetExcludedColumns,
  toggleExcludedColumn,
  toggleVerticalExclusion,
  verticalExclusions,
} from './exclusions';

const failed = entry('bad.xlsx', [], { error: 'Could not open' });

describe('vertical exclusion toggle', () => {
  it.each<[string, string[][], string, string[][]]>([
    ['excluded nowhere: appended to every listed file, also files that lack it', [[], [], []], 'name', [['name'], ['name'], ['name']]],
    ['excluded by one file: included again everywhere', [[], ['name', 'x'], []], 'name', [[], ['x'], []]],
    ['appended after what a file already excludes', [['x'], [], []], 'name', [['x', 'name'], ['name'], ['name']]],
  ])('%s', (_, before, column, after) => {
    const files = [failed, entry('a.csv', ['id', 'name']), entry('b.csv', ['id'])].map((file, i) => ({
      ...file,
      config: { ...file.config, excludedColumns: before[i] },
    }));
    expect(exclusions(toggleVerticalExclusion(files, column))).toEqual(after);
  });

  it('a failed file excluding a column does not count as excluded', () => {
    const files = [{ ...failed, config: { ...failed.config, excludedColumns: ['id'] } }, entry('a.csv', ['id'])];
    expect(verticalExclusions(files).has('id')).toBe(false);
    expect(anyExclusion(files)).toBe(false);
  });
});

describe('per-file exclusions (indexes count valid files)', () => {
  const files = () => [failed, entry('a.csv', ['id', 'name']), entry('b.tsv', ['id\tcity'], { excluded: ['id'] })];

  it.each<[string, (f: ReturnType<typeof files>) => ReturnType<typeof files>, string[][]]>([
    ['toggle adds to the second valid file', (f) => toggleExcludedColumn(f, 1, 'city'), [[], [], ['id', 'city']]],
    ['toggle removes', (f) => toggleExcludedColumn(f, 1, 'id'), [[], [], []]],
    ['toggle on the first valid file skips the failed one', (f) => toggleExcludedColumn(f, 0, 'name'), [[], ['name'], ['id']]],
    ['deselect all takes the columns under the header split', (f) => excludeAllColumns(f, 1), [[], [], ['id', 'city']]],
    ['select all after deselect all restores every column', (f) => includeAllColumns(excludeAllColumns(f, 0), 0), [[], [], ['id']]],
    ['reset empties every file', (f) => resetExcludedColumns(toggleExcludedColumn(f, 0, 'id')), [[], [], []]],
    ['an index beyond the valid files changes nothing', (f) => toggleExcludedColumn(f, 2, 'id'), [[], [], ['id']]],
  ])('%s', (_, change, expected) => {
    const before = files();
    expect(exclusions(change(before))).toEqual(expected);
    expect(exclusions(before)).toEqual([[], [], ['id']]);
  });
});

describe('exclusions: one column of one file', () => {
  it('including a column again leaves the file\'s other exclusions', () => {
    const files = [entry('a.csv', ['id', 'x', 'y'], { excluded: ['x', 'y'] }), entry('b.csv', ['id'])];
    expect(exclusions(toggleExcludedColumn(files, 0, 'x'))).toEqual([['y'], []]);
  });

  it.each<[string, string[][], boolean]>([
    ['none', [[], []], false],
    ['only in the second file', [[], ['x']], true],
  ])('any exclusion with %s', (_, excluded, expected) => {
    const files = excluded.map((columns, i) => entry(`f${i}.csv`, ['id', 'x'], { excluded: columns }));
    expect(anyExclusion(files)).toBe(expected);
  });
});
