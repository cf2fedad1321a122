import { entry } from '../testing/fileEntries';
import { initialPageState, type PageState } from './pageState';
import { offerStands, readSavedSession, restoredState, restoreOfferLabel, sessionOf, shouldWrite, type SavedSession } from './session';

const defaults = sessionOf(initialPageState()).options;
const page = (changes: Partial<PageState> = {}): PageState => ({ ...initialPageState(), ...changes });

describe('what a session keeps', () => {
  it('every listed file with its choices, in order, and the Merge tab options, and reads back the same', () => {
    const jan = entry('jan.csv', ['id', 'name'], { excluded: ['name'] });
    const book = entry('book.xlsx', ['id']);
    book.config = { ...book.config, sheetIndex: 2, headerRow: 3 };
    const latin = { ...entry('latin.csv', ['a']), config: { ...entry('latin.csv', ['a']).config, encoding: 'windows-1252' as const } };
    const failed = entry('gone.csv', [], { error: 'Could not read file: No such file or directory (os error 2)' });
    const state = page({
      files: [jan, book, latin, failed],
      direction: 'horizontal',
      keepUnmatched: false,
      selectedUnmatched: ['zone'],
      renameDuplicates: true,
      skipDuplicateColumns: false,
      joinMatchedOnly: true,
      joinColumns: ['id', 'id', 'a'],
      matchedColumnOrder: ['name', 'id'],
      addSourceColumn: true,
      format: 'tsv',
      numbersAsNumbers: true,
      isMerging: true,
      activeTab: 'apply',
    });
    const saved = sessionOf(state);
    expect(saved.files.map((file) => file.path)).toEqual(['/data/jan.csv', '/data/book.xlsx', '/data/latin.csv', '/data/gone.csv']);
    expect(saved.files[0].excludedColumns).toEqual(['name']);
    expect(saved.files[1]).toMatchObject({ sheetIndex: 2, headerRow: 3 });
    expect(saved.files[2].encoding).toBe('windows-1252');
    expect(Object.keys(saved.options)).not.toContain('isMerging');
    expect(readSavedSession(JSON.parse(JSON.stringify(saved)), defaults)).toEqual(saved);
  });

  it.each([
    ['not an object', 'files'],
    ['null', null],
    ['an array', []],
    ['without files', { options: {} }],
    ['files not a list', { files: {} }],
  ])('a stored value that is %s is no session', (_, value) => {
    expect(readSavedSession(value, defaults)).toBeNull();
  });

  it('leaves out damaged file entries, takes each choice only when it is of its kind, and keeps later members', () => {
    const read = readSavedSession(
      {
        files: [
          { path: '/a.csv', sheetIndex: -1, headerRow: 1.5, excludedColumns: [1], encoding: 'ebcdic', skipEmptyRows: 'no', delimiter: ';' },
          { sheetIndex: 1 },
          { path: '' },
          'b.csv',
          { path: '/c.tsv', headerRow: 2, encoding: 'latin-1', columnMap: { a: 'b' } },
        ],
        options: { direction: 'diagonal', format: 'pdf', keepUnmatched: 'yes', joinColumns: ['id', 3], renameDuplicates: true },
      },
      defaults,
    )!;
    expect(read.files).toEqual([
      { path: '/a.csv', sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [], delimiter: ';' },
      { path: '/c.tsv', sheetIndex: 0, headerRow: 2, columnMap: { a: 'b' }, skipEmptyRows: true, excludedColumns: [], encoding: 'latin-1' },
    ]);
    expect(read.options).toEqual({ ...defaults, renameDuplicates: true });
  });
});

describe('the offer at start', () => {
  const kept = (count: number): SavedSession => ({ files: Array.from({ length: count }, (_, i) => entry(`${i}.csv`, []).config), options: defaults });

  it.each([
    [null, null],
    [0, null],
    [1, 'Restore the last session (1 file)'],
    [3, 'Restore the last session (3 files)'],
  ])('a kept session of %s files offers %s', (count, label) => {
    expect(restoreOfferLabel(count === null ? null : kept(count))).toBe(label);
  });

  it('stands only while nothing is listed', () => {
    expect(offerStands(true, { files: [] })).toBe(true);
    expect(offerStands(true, { files: [entry('a.csv', ['id'])] })).toBe(false);
    expect(offerStands(false, { files: [] })).toBe(false);
  });
});

describe('when the session is written', () => {
  it.each([
    ['a change once the kept session was read', 'b', 'a', true, false, true],
    ['before the kept session was read', 'b', 'a', false, false, false],
    ['while an offer stands', 'b', 'a', true, true, false],
    ['nothing changed', 'a', 'a', true, false, false],
    ['the first write', 'a', null, true, false, true],
  ])('%s: %s', (_, next, last, ready, standing, writes) => {
    expect(shouldWrite(next, last, ready, standing)).toBe(writes);
  });
});

describe('the page after a restore', () => {
  const saved: SavedSession = {
    files: [],
    options: { ...defaults, direction: 'horizontal', format: 'txt', joinColumns: ['id', 'code'], matchedColumnOrder: ['name', 'gone', 'id'], selectedUnmatched: ['zone'] },
  };

  it('an empty page takes the files and the options; the format stays the chosen one', () => {
    const files = [entry('a.csv', ['id', 'name']), entry('b.csv', ['code', 'id'])];
    const restored = restoredState(page(), saved, files);
    expect(restored.files).toEqual(files);
    expect(restored).toMatchObject({ direction: 'horizontal', format: 'txt', selectedUnmatched: ['zone'], joinColumns: ['id', 'code'] });
    expect(restored.matchedColumnOrder).toEqual(['name', 'id']);
  });

  it('choices that no longer fit the files fall back as after any change of the list', () => {
    const files = [entry('a.csv', ['id', 'name']), entry('b.csv', [], { error: 'File not found: moved or deleted since it was added' })];
    const restored = restoredState(page(), saved, files);
    expect(restored.joinColumns).toEqual(['']);
    expect(restored.files[1].error).toBe('File not found: moved or deleted since it was added');
  });

  it('files listed meanwhile stay first and keep their options; listed paths are not added twice', () => {
    const mine = entry('a.csv', ['id']);
    const restored = restoredState(page({ files: [mine], format: 'csv' }), saved, [entry('a.csv', ['id']), entry('c.csv', ['x'])]);
    expect(restored.files.map((file) => file.meta.filename)).toEqual(['a.csv', 'c.csv']);
    expect(restored).toMatchObject({ direction: 'vertical', format: 'csv' });
  });
});
