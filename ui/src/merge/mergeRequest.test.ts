import { initialPageState, type PageState } from '../state/pageState';
import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { buildMergeRequest } from './mergeRequest';

const state = (files: FileEntry[], options: Partial<PageState> = {}): PageState => ({ ...initialPageState(), files, ...options });

describe('merge request', () => {
  it('sends one FileConfig per valid file in list order, with the whole ExportSettings', () => {
    const files = [
      entry('broken.xlsx', [], { error: 'Could not open' }),
      entry('a.csv', ['id', 'name', 'note'], { excluded: ['note'] }),
      entry('b.csv', ['id', 'city']),
    ];
    const request = buildMergeRequest(
      state(files, { matchedColumnOrder: ['name', 'id', 'note'], selectedUnmatched: ['city'], joinColumns: ['id'], format: 'csv' }),
      '/out/merged.csv',
    );
    expect(request.files).toEqual([
      { path: '/data/a.csv', sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: ['note'] },
      { path: '/data/b.csv', sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] },
    ]);
    expect(request.settings).toEqual({
      outputPath: '/out/merged.csv',
      format: 'csv',
      includeHeader: true,
      deduplicate: false,
      mergeDirection: 'vertical',
      keepUnmatched: true,
      selectedUnmatchedColumns: ['city'],
      renameDuplicates: false,
      skipDuplicateColumns: true,
      joinColumns: ['id', ''],
      joinMatchedOnly: false,
      columnOrder: ['name', 'id', 'note'],
      strictColumnOrder: false,
      addSourceColumn: false,
      numbersAsNumbers: false,
      // The matched chips that are not excluded, then the selected unmatched one.
      keepColumns: ['name', 'id', 'city'],
    });
  });

  it('asks to continue on new sheets only for XLSX', () => {
    const files = [entry('a.csv', ['id'])];
    expect(buildMergeRequest(state(files, { format: 'xlsx', splitSheets: true }), '/o').settings.splitSheets).toBe(true);
    expect(buildMergeRequest(state(files, { format: 'csv', splitSheets: true }), '/o').settings).not.toHaveProperty('splitSheets');
    expect(buildMergeRequest(state(files, { format: 'xlsx' }), '/o').settings).not.toHaveProperty('splitSheets');
  });

  // Each option is sent on only where the program uses it, so a hidden choice changes nothing.
  it.each<[string, Partial<PageState>, boolean, boolean]>([
    ['vertical to xlsx', { direction: 'vertical', format: 'xlsx' }, true, true],
    ['horizontal: no source column', { direction: 'horizontal', format: 'xlsx' }, false, true],
    ['csv: no number cells', { direction: 'vertical', format: 'csv' }, true, false],
  ])('source column and numbers as numbers, %s', (_, options, source, numbers) => {
    const files = [entry('a.csv', ['id']), entry('b.csv', ['id'])];
    const on = buildMergeRequest(state(files, { ...options, addSourceColumn: true, numbersAsNumbers: true }), '/o').settings;
    expect([on.addSourceColumn, on.numbersAsNumbers]).toEqual([source, numbers]);
    const off = buildMergeRequest(state(files, options), '/o').settings;
    expect([off.addSourceColumn, off.numbersAsNumbers]).toEqual([false, false]);
  });

  it('sends no column order in a horizontal merge', () => {
    const files = [entry('a.csv', ['id']), entry('b.csv', ['id'])];
    const request = buildMergeRequest(state(files, { direction: 'horizontal', matchedColumnOrder: ['id'] }), '/o.xlsx');
    expect(request.settings.columnOrder).toEqual([]);
    expect(request.settings.mergeDirection).toBe('horizontal');
    expect(request.settings).not.toHaveProperty('keepColumns');
  });

  // Horizontal merges that skip duplicates also exclude, per file, what earlier files already give.
  it.each<[string, FileEntry[], Partial<PageState>, string[][]]>([
    [
      'a later file loses the names earlier files give, its join column included',
      [entry('a.csv', ['id', 'name']), entry('b.csv', ['id', 'city', 'name'])],
      { direction: 'horizontal', joinColumns: ['id', 'id'] },
      [[], ['id', 'name']],
    ],
    [
      'a name an earlier file excluded is not taken; a name listed twice is sent once',
      [entry('a.csv', ['id', 'name'], { excluded: ['name'] }), entry('b.csv', ['id', 'name'], { excluded: ['id'] })],
      { direction: 'horizontal' },
      [['name'], ['id']],
    ],
    [
      'columns are read with the header split',
      [entry('a.tsv', ['id\tname']), entry('b.csv', ['name', 'zip'])],
      { direction: 'horizontal' },
      [[], ['name']],
    ],
    [
      'nothing added when duplicates are renamed',
      [entry('a.csv', ['id', 'name']), entry('b.csv', ['id', 'name'])],
      { direction: 'horizontal', skipDuplicateColumns: false, renameDuplicates: true },
      [[], []],
    ],
    [
      'nothing added in a vertical merge',
      [entry('a.csv', ['id', 'name']), entry('b.csv', ['id', 'name'], { excluded: ['name'] })],
      {},
      [[], ['name']],
    ],
  ])('excluded columns: %s', (_, files, options, expected) => {
    expect(buildMergeRequest(state(files, options), '/o.csv').files.map((file) => file.excludedColumns)).toEqual(expected);
  });

  it('copies the lists it sends, so later changes of the page do not reach a running merge', () => {
    const page = state([entry('a.csv', ['id'], { excluded: ['x'] })], { selectedUnmatched: ['u'], matchedColumnOrder: ['id'] });
    const request = buildMergeRequest(page, '/o.csv');
    page.files[0].config.excludedColumns.push('y');
    page.selectedUnmatched.push('v');
    page.matchedColumnOrder.push('w');
    expect(request.files[0].excludedColumns).toEqual(['x']);
    expect(request.settings.selectedUnmatchedColumns).toEqual(['u']);
    expect(request.settings.columnOrder).toEqual(['id']);
  });
});

describe('merge request: renamed columns', () => {
  it('sends each file its own column map, as a copy', () => {
    const renamed = entry('a.csv', ['id', 'nm']);
    renamed.config.columnMap = { nm: 'name' };
    const page = state([renamed, entry('b.csv', ['id'])]);
    const request = buildMergeRequest(page, '/o.csv');
    expect(request.files.map((file) => file.columnMap)).toEqual([{ nm: 'name' }, {}]);
    renamed.config.columnMap.id = 'key';
    expect(request.files[0].columnMap).toEqual({ nm: 'name' });
  });
});
