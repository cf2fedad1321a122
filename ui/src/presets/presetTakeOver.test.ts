import { initialPageState, type PageState } from '../state/pageState';
import { entry, exclusions, names, preset } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { quickRunRequest, takeOverForEditing, takeOverForQuickRun } from './presetTakeOver';

const page = (files: FileEntry[], changes: Partial<PageState> = {}): PageState => ({
  ...initialPageState(),
  files,
  activeTab: 'apply',
  mergeError: 'old failure',
  lastOutputPath: '/out/old.csv',
  ...changes,
});

describe('taking a preset over for editing', () => {
  it('vertical: reorders, restores the options and the exclusions the preset left out', () => {
    const files = [entry('feb.csv', ['id', 'name', 'region']), entry('jan.csv', ['id', 'name', 'note'])];
    const doc = preset({ fileOrder: ['jan.csv', 'feb.csv'], matchedColumnOrder: ['name', 'id'], keepUnmatched: false, format: 'tsv' });
    const { state } = takeOverForEditing(doc, page(files, { selectedUnmatched: ['region'] }));
    expect(names(state!.files)).toEqual(['jan.csv', 'feb.csv']);
    // note was a matched column of jan.csv that the preset did not keep.
    expect(exclusions(state!.files)).toEqual([['note'], ['note']]);
    expect(state).toMatchObject({
      activeTab: 'merge',
      keepUnmatched: false,
      format: 'tsv',
      matchedColumnOrder: ['name', 'id', 'note'],
      selectedUnmatched: ['region'],
      mergeError: null,
      lastOutputPath: null,
    });
  });

  it.each([
    ['keeps the preset format while the first file keeps its format', 'b.csv', 'txt'],
    ['follows a first file of another format', 'c.xlsx', 'xlsx'],
  ])('%s', (_, first, format) => {
    const files = [entry('a.csv', ['id']), entry('b.csv', ['id']), entry('c.xlsx', ['id'])];
    expect(takeOverForEditing(preset({ format: 'txt', fileOrder: [first] }), page(files)).state!.format).toBe(format);
  });

  it('horizontal: exclusions from the file columns, join columns kept when one per file', () => {
    const files = [entry('B.csv', ['id', 'city', 'name']), entry('A.csv', ['id', 'name'])];
    const doc = preset({
      direction: 'horizontal',
      joinColumns: ['id', 'id'],
      joinMatchedOnly: true,
      fileOrder: ['A.csv', 'B.csv'],
      fileColumns: [
        { filename: 'A.csv', includedColumns: ['id', 'name'] },
        { filename: 'B.csv', includedColumns: ['id', 'city'] },
      ],
    });
    const { state } = takeOverForEditing(doc, page(files));
    expect(exclusions(state!.files)).toEqual([[], ['name']]);
    expect(state).toMatchObject({ direction: 'horizontal', joinColumns: ['id', 'id'], joinMatchedOnly: true });
  });

  it('horizontal join columns for another number of files fall back to the default', () => {
    const files = [entry('A.csv', ['id', 'name']), entry('B.csv', ['name', 'id'])];
    const doc = preset({ direction: 'horizontal', joinColumns: ['name'] });
    expect(takeOverForEditing(doc, page(files)).state!.joinColumns).toEqual(['id', 'id']);
  });

  it('a preset that does not fit gives its message', () => {
    const files = [entry('a.csv', ['id']), entry('b.csv', ['id'])];
    const doc = preset({ direction: 'horizontal', fileColumns: [1, 2, 3].map(() => ({ filename: 'x', includedColumns: [] })) });
    expect(takeOverForEditing(doc, page(files))).toEqual({ message: 'Selected files do not match saved settings' });
    expect(takeOverForQuickRun(preset({}), page([entry('bad.csv', [], { error: 'e' })]))).toEqual({
      message: 'No valid files loaded.',
    });
  });
});

describe('a quick run', () => {
  it('vertical with unmatched columns kept: the new files keep their unmatched columns', () => {
    const files = [entry('mar.csv', ['id', 'name']), entry('apr.csv', ['id', 'zone', 'name', 'region'])];
    const doc = preset({ name: 'Monthly', matchedColumnOrder: ['name', 'id'], fileOrder: ['jan.csv', 'feb.csv'], format: 'txt' });
    const { state } = takeOverForQuickRun(doc, page(files, { selectedUnmatched: ['zone'] }));
    expect(state!.activeTab).toBe('apply');
    const request = quickRunRequest(doc, state!, '/out/merged.txt');
    expect(request.settings).toMatchObject({
      outputPath: '/out/merged.txt',
      format: 'txt',
      mergeDirection: 'vertical',
      columnOrder: ['name', 'id', 'zone', 'region'],
      strictColumnOrder: true,
      selectedUnmatchedColumns: ['zone'],
      includeHeader: true,
      deduplicate: false,
    });
    expect(request.files.map((f) => f.path)).toEqual(['/data/mar.csv', '/data/apr.csv']);
  });

  // Documents saved before the exact column list keep the request they always made (the strict
  // order over the program's own choice of columns), so they write the header they always wrote.
  // Those pages kept "every unmatched column" as the empty selection.
  it('vertical, saved before the exact columns: the old request, every unmatched column as no selection', () => {
    const files = [entry('mar.csv', ['id', 'name']), entry('apr.csv', ['id', 'zone', 'name', 'region'])];
    const doc = preset({ matchedColumnOrder: ['name', 'id'] });
    const { state } = takeOverForQuickRun(doc, page(files, { selectedUnmatched: ['region', 'zone'] }));
    const settings = quickRunRequest(doc, state!, '/o').settings;
    expect(settings).toMatchObject({ keepUnmatched: true, selectedUnmatchedColumns: [], columnOrder: ['name', 'id', 'zone', 'region'], strictColumnOrder: true });
    expect(settings).not.toHaveProperty('keepColumns');
  });

  it('vertical, saved with the exact columns: what the Merge tab shows after the take-over', () => {
    const files = [entry('mar.csv', ['id', 'name', 'note']), entry('apr.csv', ['id', 'zone', 'region'])];
    const doc = preset({ matchedColumnOrder: ['name', 'id'], exactColumns: true, format: 'txt' });
    const { state } = takeOverForQuickRun(doc, page(files, { selectedUnmatched: ['region'] }));
    // note is a matched column the preset did not keep; name is written although apr.csv lacks it.
    expect(quickRunRequest(doc, state!, '/o').settings).toMatchObject({ format: 'txt', keepColumns: ['name', 'id', 'region'], strictColumnOrder: false });
  });

  it.each([
    ['unmatched columns not kept', { keepUnmatched: false, matchedColumnOrder: ['id'] }, ['id']],
    ['no order saved', { matchedColumnOrder: [] }, []],
  ])('vertical, %s: the saved order alone', (_, changes, order) => {
    const files = [entry('a.csv', ['id', 'name']), entry('b.csv', ['id', 'x'])];
    const doc = preset(changes);
    const { state } = takeOverForQuickRun(doc, page(files));
    expect(quickRunRequest(doc, state!, '/o').settings.columnOrder).toEqual(order);
  });

  it('horizontal: exclusions from the file columns, the page join columns when the preset has none', () => {
    const files = [entry('A.csv', ['id', 'name']), entry('bad.csv', [], { error: 'e' }), entry('B.csv', ['id', 'city'])];
    const doc = preset({
      direction: 'horizontal',
      format: 'xlsx',
      joinMatchedOnly: true,
      fileColumns: [{ filename: 'A.csv', includedColumns: ['id'] }],
    });
    const { state } = takeOverForQuickRun(doc, page(files, { selectedUnmatched: ['q'] }));
    const request = quickRunRequest(doc, state!, '/o.xlsx');
    expect(request.files.map((f) => f.excludedColumns)).toEqual([['name'], []]);
    expect(request.settings).toMatchObject({
      format: 'xlsx',
      joinColumns: ['id', 'id'],
      joinMatchedOnly: true,
      columnOrder: [],
      strictColumnOrder: false,
    });
  });
});

describe('taking a preset over: the options it carries', () => {
  const files = () => [entry('a.csv', ['id', 'name', 'note']), entry('b.csv', ['id', 'name', 'note'], { excluded: ['note'] })];

  it.each([
    ['on in the preset', { numbersAsNumbers: true, addSourceColumn: true }, true],
    ['absent from the preset, whatever the page had', {}, false],
  ])('number cells and the source column: %s', (_, changes, on) => {
    const doc = preset({ format: 'xlsx', matchedColumnOrder: ['id', 'name'], ...changes });
    const { state } = takeOverForEditing(doc, page(files(), { numbersAsNumbers: !on, addSourceColumn: !on }));
    expect(state).toMatchObject({ numbersAsNumbers: on, addSourceColumn: on });
    const { state: quick } = takeOverForQuickRun(doc, page(files(), { numbersAsNumbers: !on, addSourceColumn: !on }));
    expect(quickRunRequest(doc, quick!, '/o.xlsx').settings).toMatchObject({ numbersAsNumbers: on, addSourceColumn: on });
  });

  it('a vertical preset excludes a left-out column once, also where a file excluded it already', () => {
    const { state } = takeOverForEditing(preset({ matchedColumnOrder: ['id', 'name'] }), page(files()));
    expect(exclusions(state!.files)).toEqual([['note'], ['note']]);
  });

  it('a horizontal preset leaves the matched order and the exclusions of a vertical merge alone', () => {
    const doc = preset({ direction: 'horizontal', matchedColumnOrder: ['id'] });
    const { state } = takeOverForEditing(doc, page(files(), { matchedColumnOrder: ['name', 'id', 'note'] }));
    expect(state!.matchedColumnOrder).toEqual(['name', 'id', 'note']);
    expect(exclusions(state!.files)).toEqual([[], ['note']]);
    expect(quickRunRequest(doc, state!, '/o.csv').settings.columnOrder).toEqual([]);
  });

  it('a vertical preset without an order keeps the page order', () => {
    const { state } = takeOverForEditing(preset({}), page(files(), { matchedColumnOrder: ['name', 'id', 'note'] }));
    expect(state!.matchedColumnOrder).toEqual(['name', 'id', 'note']);
  });
});
