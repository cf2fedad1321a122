import { entry, preset } from '../testing/fileEntries';
import { columnList, presetMismatchNote } from './presetMismatch';

const WAY_OUT = 'or set up the merge on the Merge tab and save the settings again.';
const horizontal = (...included: string[][]) =>
  preset({
    name: 'Joined',
    direction: 'horizontal',
    fileColumns: included.map((includedColumns, i) => ({ filename: `saved${i + 1}.csv`, includedColumns })),
  });

describe('what does not fit a preset, and what to change', () => {
  it.each([
    [
      'vertical: the first file lacks matched columns',
      preset({ matchedColumnOrder: ['id', 'Region', 'Sales Rep'] }),
      [entry('march.csv', ['id', 'Amount']), entry('april.csv', ['id', 'Region', 'Sales Rep'])],
      `"march.csv", the first file, has no columns "Region" and "Sales Rep". Use a file with these columns there, ${WAY_OUT}`,
    ],
    [
      'horizontal: the second file lacks one column',
      horizontal(['id'], ['id', 'city']),
      [entry('saved1.csv', ['id']), entry('other.csv', ['id', 'town'])],
      `"other.csv", file 2 (saved from "saved2.csv"), has no column "city". Use a file with this column there, ${WAY_OUT}`,
    ],
    [
      'horizontal: the same file name, other columns',
      horizontal(['id', 'name']),
      [entry('saved1.csv', ['id'])],
      `"saved1.csv", file 1, has no column "name". Use a file with this column there, ${WAY_OUT}`,
    ],
    [
      'horizontal: fewer files than saved',
      horizontal(['id'], ['id'], ['id']),
      [entry('a.csv', ['id']), entry('b.csv', ['id'])],
      `These settings were saved for 3 files (saved1.csv, saved2.csv, saved3.csv); 2 valid files are listed. List 3 files, ${WAY_OUT}`,
    ],
    ['no valid file: the refusal says it all', preset({ matchedColumnOrder: ['id'] }), [], null],
    ['a preset that fits', preset({ matchedColumnOrder: ['id'] }), [entry('a.csv', ['id'])], null],
  ])('%s', (_, doc, valid, note) => {
    expect(presetMismatchNote(doc, valid)).toBe(note);
  });

  it.each([
    [['a'], '"a"'],
    [['a', 'b'], '"a" and "b"'],
    [['a', 'b', 'c', 'd'], '"a", "b", "c" and "d"'],
    [['a', 'b', 'c', 'd', 'e', 'f'], '"a", "b", "c", "d" and 2 more'],
  ])('names %j as %s', (names, text) => {
    expect(columnList(names)).toBe(text);
  });
});
