// Sources, runs and legend of the result columns, and the merges the page can see will fail. The
// labels themselves are checked against the header the program writes in resultColumns.core.test.ts.
import { initialPageState, type PageState } from '../state/pageState';
import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { resultColumns, resultRuns, showsLegend, sourceColour } from './resultColumns';

const page = (files: FileEntry[], options: Partial<PageState> = {}) => ({ ...initialPageState(), files, ...options });
const items = (files: FileEntry[], options: Partial<PageState> = {}) =>
  resultColumns(page(files, options)).map((item) => `${item.col}@${item.fileIdx ?? 'all'}`);

describe('result columns', () => {
  const a = entry('a.csv', ['id', 'name']);
  const b = entry('b.csv', ['id', 'city']);

  it.each<[string, FileEntry[], Partial<PageState>, string[]]>([
    ['vertical: columns every file has come from all files, others from the first file that has them', [a, b], { selectedUnmatched: ['city'] }, ['id@all', 'name@0', 'city@1']],
    ['vertical with nothing selected: every matched column', [a, b], { selectedUnmatched: [] }, ['id@all', 'name@0']],
    ['vertical without unmatched columns', [a, b], { keepUnmatched: false, selectedUnmatched: ['city'] }, ['id@all', 'name@0']],
    ['failed files take no part; indexes count valid files', [entry('x.xls', [], { error: 'e' }), a, b], { selectedUnmatched: ['city'] }, ['id@all', 'name@0', 'city@1']],
    ['horizontal: each column from its own file', [a, b], { direction: 'horizontal', joinColumns: ['id', 'id'] }, ['id@0', 'name@0', 'city@1']],
    ['no valid file: nothing', [entry('x.xls', [], { error: 'e' })], {}, []],
    ['position mode with a repeated name kept twice fails: nothing', [a, b], { direction: 'horizontal', skipDuplicateColumns: false }, []],
    ['a join column a file lacks fails: nothing', [a, b], { direction: 'horizontal', joinColumns: ['id', 'name'] }, []],
    ['a file repeating a name in its header fails to load: nothing', [entry('r.csv', ['id', 'id']), b], {}, []],
    ['renaming takes the next free name', [a, entry('c.csv', ['id', 'name', 'name_2'])], { direction: 'horizontal', joinColumns: ['id', 'id'], renameDuplicates: true, skipDuplicateColumns: false }, ['id@0', 'name@0', 'name_3@1', 'name_2@1']],
    ['a file left without columns takes no part', [a, b, entry('c.csv', ['x'], { excluded: ['x'] })], { keepUnmatched: false }, ['id@all', 'name@0']],
  ])('%s', (_, files, options, expected) => {
    expect(items(files, options)).toEqual(expected);
  });

  it('splits into runs of one source and shows the legend when a source is named', () => {
    const list = resultColumns(page([a, b, entry('c.csv', ['id', 'zip'])], { selectedUnmatched: ['city', 'zip'] }));
    expect(resultRuns(list).map((run) => run.map((item) => item.col))).toEqual([['id'], ['name'], ['city'], ['zip']]);
    expect(showsLegend('vertical', list)).toBe(true);
    expect(showsLegend('vertical', resultColumns(page([a, a])))).toBe(false);
    expect(showsLegend('horizontal', [])).toBe(true);
    expect(sourceColour(0)).toBe('#1a56a0');
    expect(sourceColour(7)).toBe('#5e35b1');
  });
});
