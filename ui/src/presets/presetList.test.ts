import { preset } from '../testing/fileEntries';
import { oneEntryPerName, presetFileName, withSavedPreset, withoutPreset } from './presetList';

const listed = (presets: { name: string; format: string }[]) => presets.map((p) => `${p.name}:${p.format}`);

describe('preset file names', () => {
  it.each([
    ['Q1/Q2 report', 'Q1_Q2 report.json'],
    ['Prüfung 2', 'Prüfung 2.json'],
    ['Weekly: sales', 'Weekly_ sales.json'],
    ['a-b_c', 'a-b_c.json'],
    ['日報 ٣', '日報 ٣.json'],
    ['x😀y', 'x_y.json'],
  ])('%s is stored as %s', (name, file) => {
    expect(presetFileName(name)).toBe(file);
  });
});

describe('the preset list', () => {
  const monthly = preset({ name: 'Monthly', format: 'csv' });
  const q = preset({ name: 'Q1/Q2', format: 'csv' });
  const other = preset({ name: 'Other' });

  it('saving under an existing name replaces it and moves it last', () => {
    const next = withSavedPreset([monthly, other], preset({ name: 'Monthly', format: 'xlsx' }));
    expect(listed(next)).toEqual(['Other:csv', 'Monthly:xlsx']);
  });

  it('names that differ in letter case are two presets', () => {
    expect(listed(withSavedPreset([monthly], preset({ name: 'monthly' })))).toEqual(['Monthly:csv', 'monthly:csv']);
  });

  it('a name stored in the same file as another replaces it', () => {
    expect(listed(withSavedPreset([q, other], preset({ name: 'Q1_Q2', format: 'txt' })))).toEqual(['Other:csv', 'Q1_Q2:txt']);
  });

  it('deleting removes every entry of that file', () => {
    expect(listed(withoutPreset([q, other], 'Q1?Q2'))).toEqual(['Other:csv']);
  });

  it('presets moved into numbered files of their own stay listed, and change one at a time', () => {
    // Q1/Q2 and Q1?Q2 give one file name; the move out of the old store gave each its own file.
    const moved = oneEntryPerName([q, other, preset({ name: 'Q1?Q2', format: 'tsv' }), preset({ name: 'Q1/Q2' })]);
    expect(listed(moved)).toEqual(['Q1/Q2:csv', 'Other:csv', 'Q1?Q2:tsv']);
    expect(listed(withSavedPreset(moved, preset({ name: 'Q1?Q2', format: 'txt' })))).toEqual([
      'Q1/Q2:csv',
      'Other:csv',
      'Q1?Q2:txt',
    ]);
    expect(listed(withoutPreset(moved, 'Q1/Q2'))).toEqual(['Other:csv', 'Q1?Q2:tsv']);
  });
});
