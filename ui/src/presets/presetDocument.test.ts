import { entry, exclusions, names, preset as doc } from '../testing/fileEntries';
import type { PresetDocument } from '../types';
import {
  COLUMNS_DO_NOT_MATCH,
  FILES_DO_NOT_MATCH,
  NO_VALID_FILES,
  applyPresetColumns,
  buildPresetDocument,
  checkPresetAgainstFiles,
  orderFilesForPreset,
  readPresetDocument,
  type PresetSource,
} from './presetDocument';

const source = (changes: Partial<PresetSource>): PresetSource => ({
  files: [],
  direction: 'vertical',
  keepUnmatched: true,
  renameDuplicates: false,
  skipDuplicateColumns: true,
  joinMatchedOnly: false,
  joinColumns: [],
  matchedColumnOrder: [],
  format: 'csv',
  addSourceColumn: false,
  numbersAsNumbers: false,
  ...changes,
});


describe('building a preset', () => {
  it('vertical: the matched order less what any file excludes, valid files only', () => {
    const files = [
      entry('a.csv', ['id', 'name', 'city'], { excluded: ['city'] }),
      entry('bad.csv', [], { error: 'Could not read file: x' }),
      entry('b.csv', ['id', 'name'], { excluded: ['id'] }),
    ];
    const built = buildPresetDocument(
      'Monthly',
      source({ files, matchedColumnOrder: ['name', 'city', 'id'], joinColumns: ['id', 'id'], joinMatchedOnly: true }),
      '3/4/2026',
    );
    expect(built).toEqual({
      name: 'Monthly',
      direction: 'vertical',
      keepUnmatched: true,
      renameDuplicates: false,
      skipDuplicateColumns: true,
      format: 'csv',
      matchedColumnOrder: ['name'],
      fileColumns: [],
      joinColumns: [],
      joinMatchedOnly: false,
      fileOrder: ['a.csv', 'b.csv'],
      savedAt: '3/4/2026',
      exactColumns: true,
    });
  });

  it('horizontal: the join column stays although it repeats; skipped duplicates and exclusions go', () => {
    const files = [
      entry('A.csv', ['id', 'name']),
      entry('B.csv', ['id', 'city', 'name', 'note'], { excluded: ['note'] }),
      entry('C.csv', ['key\tcity\tzip']),
    ];
    const built = buildPresetDocument(
      'H',
      source({ files, direction: 'horizontal', joinColumns: ['id', '', 'key'], matchedColumnOrder: ['id'], joinMatchedOnly: true }),
    );
    expect(built.fileColumns).toEqual([
      { filename: 'A.csv', includedColumns: ['id', 'name'] },
      // B has no entry of its own, so the base file's join column counts as its join column.
      { filename: 'B.csv', includedColumns: ['id', 'city'] },
      { filename: 'C.csv', includedColumns: ['key', 'zip'] },
    ]);
    expect(built.joinColumns).toEqual(['id', '', 'key']);
    expect(built.joinMatchedOnly).toBe(true);
    expect(built.matchedColumnOrder).toEqual([]);
  });

  it('the source column and number cells are written only when on; a horizontal preset has no source column', () => {
    const files = [entry('a.csv', ['id']), entry('b.csv', ['id'])];
    const off = buildPresetDocument('P', source({ files }));
    expect('addSourceColumn' in off || 'numbersAsNumbers' in off).toBe(false);
    const on = buildPresetDocument('P', source({ files, addSourceColumn: true, numbersAsNumbers: true }));
    expect([on.addSourceColumn, on.numbersAsNumbers]).toEqual([true, true]);
    const sideBySide = buildPresetDocument('P', source({ files, direction: 'horizontal', addSourceColumn: true }));
    expect(sideBySide.addSourceColumn).toBeUndefined();
    expect(readPresetDocument(JSON.parse(JSON.stringify(on)))).toEqual(on);
  });

  it('horizontal without skipping duplicates keeps repeated columns', () => {
    const files = [entry('A.csv', ['id', 'name']), entry('B.csv', ['id', 'name'])];
    const built = buildPresetDocument('H', source({ files, direction: 'horizontal', skipDuplicateColumns: false, joinColumns: ['', ''] }));
    expect(built.fileColumns.map((f) => f.includedColumns)).toEqual([['id', 'name'], ['id', 'name']]);
  });
});

describe('reading a stored preset', () => {
  const stored = {
    name: 'Old',
    direction: 'horizontal',
    format: 'tsv',
    keepUnmatched: false,
    renameDuplicates: true,
    skipDuplicateColumns: false,
    matchedColumnOrder: [],
    extra: 1,
  };

  it('fills the members that may be missing and ignores unknown ones', () => {
    expect(readPresetDocument(stored)).toEqual({
      ...stored,
      extra: undefined,
      fileColumns: [],
      joinColumns: [],
      joinMatchedOnly: false,
      fileOrder: [],
      savedAt: '',
    } as unknown);
  });

  it.each<[string, unknown]>([
    ['not an object', ['x']],
    ['no name', { ...stored, name: undefined }],
    ['a blank name', { ...stored, name: '  ' }],
    ['an unknown direction', { ...stored, direction: 'diagonal' }],
    ['no format', { ...stored, format: undefined }],
    ['an unknown format', { ...stored, format: 'pdf' }],
    ['no keepUnmatched', { ...stored, keepUnmatched: undefined }],
    ['a text for a flag', { ...stored, skipDuplicateColumns: 'yes' }],
    ['no matchedColumnOrder', { ...stored, matchedColumnOrder: undefined }],
    ['a text for the source column', { ...stored, addSourceColumn: 'yes' }],
    ['a number for numbers as numbers', { ...stored, numbersAsNumbers: 1 }],
    ['a text for the exact-columns mark', { ...stored, exactColumns: 'yes' }],
    ['a number among the columns', { ...stored, matchedColumnOrder: ['a', 1] }],
    ['a broken fileColumns entry', { ...stored, fileColumns: [{ filename: 'a.csv' }] }],
    ['a joinColumns that is not a list', { ...stored, joinColumns: 'id' }],
  ])('leaves out a document with %s', (_, value) => {
    expect(readPresetDocument(value)).toBeNull();
  });
});

describe('ordering the files for a preset', () => {
  const listed = [entry('B.CSV', ['id']), entry('A.csv', ['id']), entry('c.csv', ['id'])];

  it.each<[string, Partial<PresetDocument>, string[]]>([
    ['by fileOrder, ignoring case and spaces', { fileOrder: [' a.csv', 'b.csv'] }, ['A.csv', 'B.CSV', 'c.csv']],
    ['by fileColumns without fileOrder', { fileColumns: [{ filename: 'c.csv', includedColumns: [] }, { filename: '', includedColumns: [] }] }, ['c.csv', 'B.CSV', 'A.csv']],
    ['unchanged without a saved order', {}, ['B.CSV', 'A.csv', 'c.csv']],
    ['passing over names no longer listed', { fileOrder: ['gone.csv', 'c.csv'] }, ['c.csv', 'B.CSV', 'A.csv']],
  ])('%s', (_, changes, expected) => {
    expect(names(orderFilesForPreset(doc(changes), listed))).toEqual(expected);
  });

  it('takes each listed file once, failed files included', () => {
    const files = [entry('x.csv', ['id']), entry('x.csv', [], { error: 'e' }), entry('y.csv', ['id'])];
    const ordered = orderFilesForPreset(doc({ fileOrder: ['y.csv', 'x.csv', 'x.csv'] }), files);
    expect(ordered.map((f) => [f.meta.filename, f.error])).toEqual([
      ['y.csv', null],
      ['x.csv', null],
      ['x.csv', 'e'],
    ]);
  });
});

describe('applying a horizontal preset to the files', () => {
  it('excludes what each entry left out, counting valid files only', () => {
    const files = [
      entry('A.csv', ['id', 'name']),
      entry('bad.csv', [], { error: 'e', excluded: ['kept'] }),
      entry('B.csv', ['id\tcity\tzip'], { excluded: ['zip'] }),
      entry('C.csv', ['id', 'x'], { excluded: ['x'] }),
    ];
    const preset = doc({
      direction: 'horizontal',
      fileColumns: [
        { filename: 'A.csv', includedColumns: ['id'] },
        { filename: 'B.csv', includedColumns: ['id', 'zip'] },
      ],
    });
    expect(exclusions(applyPresetColumns(preset, files))).toEqual([['name'], ['kept'], ['city'], ['x']]);
  });

  it('leaves vertical presets and presets without file columns alone', () => {
    const files = [entry('A.csv', ['id', 'name'])];
    const fileColumns = [{ filename: 'A.csv', includedColumns: ['id'] }];
    expect(applyPresetColumns(doc({ fileColumns }), files)).toBe(files);
    expect(applyPresetColumns(doc({ direction: 'horizontal' }), files)).toBe(files);
  });
});

describe('checking a preset against the files', () => {
  const a = entry('a.csv', ['id', 'name']);
  const b = entry('b.csv', ['id', 'city']);
  const horizontal = (...included: string[][]) =>
    doc({ direction: 'horizontal', fileColumns: included.map((includedColumns, i) => ({ filename: `f${i}`, includedColumns })) });

  it.each<[string, PresetDocument, typeof a[], string | null]>([
    ['no valid file', doc({}), [], NO_VALID_FILES],
    ['no valid file, horizontal', horizontal(['id']), [], NO_VALID_FILES],
    ['vertical fitting the base file', doc({ matchedColumnOrder: ['name', 'id'] }), [a, b], null],
    ['vertical naming a column the base file lacks', doc({ matchedColumnOrder: ['city'] }), [a, b], COLUMNS_DO_NOT_MATCH],
    ['vertical without an order', doc({}), [a], null],
    ['horizontal for more files than listed', horizontal(['id'], ['id'], ['id']), [a, b], FILES_DO_NOT_MATCH],
    ['horizontal naming a column file 2 lacks', horizontal(['id'], ['name']), [a, b], COLUMNS_DO_NOT_MATCH],
    ['horizontal, a missing column before a missing file', horizontal(['zip'], ['id'], ['id']), [a, b], COLUMNS_DO_NOT_MATCH],
    ['horizontal fitting, extra files listed', horizontal(['id', 'name']), [a, b], null],
    ['horizontal without file columns', horizontal(), [a], null],
  ])('%s', (_, preset, valid, expected) => {
    expect(checkPresetAgainstFiles(preset, valid)).toBe(expected);
  });
});

describe('reading a stored preset: what a hand-edited file may hold', () => {
  const stored = {
    name: 'Old',
    direction: 'vertical',
    format: 'csv',
    keepUnmatched: true,
    renameDuplicates: false,
    skipDuplicateColumns: true,
    matchedColumnOrder: ['id'],
  };

  it.each(['xlsx', 'csv', 'tsv', 'txt'])('reads a preset writing %s', (format) => {
    expect(readPresetDocument({ ...stored, format })?.format).toBe(format);
  });

  // Each must give null, never throw: the preset list leaves such a file out.
  it.each<[string, unknown]>([
    ['null', null],
    ['a text', 'preset'],
    ['a text for renameDuplicates', { ...stored, renameDuplicates: 'no' }],
    ['a text for joinMatchedOnly', { ...stored, joinMatchedOnly: 'yes' }],
    ['an object for fileColumns', { ...stored, fileColumns: { filename: 'a.csv', includedColumns: [] } }],
    ['a null fileColumns entry', { ...stored, fileColumns: [null] }],
    ['a number for a file name', { ...stored, fileColumns: [{ filename: 3, includedColumns: [] }] }],
    ['a text for a fileColumns entry', { ...stored, fileColumns: ['a.csv'] }],
  ])('leaves out %s', (_, value) => {
    expect(readPresetDocument(value)).toBeNull();
  });
});

describe('ordering and checking: the cases between', () => {
  it('moves the first listed file behind the files saved before it', () => {
    const listed = [entry('B.CSV', ['id']), entry('A.csv', ['id']), entry('c.csv', ['id'])];
    expect(names(orderFilesForPreset(doc({ fileOrder: ['c.csv', 'b.csv', 'a.csv'] }), listed))).toEqual(['c.csv', 'B.CSV', 'A.csv']);
  });

  const a = entry('a.csv', ['id', 'name']);
  const b = entry('b.csv', ['id', 'city']);
  it.each<[string, PresetDocument, string | null]>([
    ['vertical naming one column the base file has and one it lacks', doc({ matchedColumnOrder: ['id', 'city'] }), COLUMNS_DO_NOT_MATCH],
    // Each direction is checked by its own members only.
    [
      'horizontal with a matched order the base file does not fit',
      doc({ direction: 'horizontal', matchedColumnOrder: ['zip'], fileColumns: [{ filename: 'a.csv', includedColumns: ['id'] }] }),
      null,
    ],
    ['vertical with file columns that do not fit', doc({ matchedColumnOrder: ['id'], fileColumns: [{ filename: 'a.csv', includedColumns: ['zip'] }] }), null],
  ])('%s', (_, preset, expected) => {
    expect(checkPresetAgainstFiles(preset, [a, b])).toBe(expected);
  });
});
