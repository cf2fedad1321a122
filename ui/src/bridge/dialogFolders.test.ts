import { defaultSavePath, folderOf } from './dialogFolders';

describe('where the dialogs start', () => {
  it.each([
    ['/data/in/a.csv', '/data/in'],
    ['/a.csv', '/'],
    ['C:\\Data\\Sales.CSV', 'C:\\Data'],
    ['a.csv', null], // a bare name from the web view's picker
    ['in/a.csv', null],
  ])('folder of %s', (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it.each([
    ['xlsx', '/data/in/a.csv', '/data/in/merged.xlsx'],
    ['csv', '/a.csv', '/merged.csv'],
    ['tsv', 'C:\\Data\\Sales.CSV', 'C:\\Data\\merged.tsv'],
    ['txt', 'a.csv', 'merged.txt'],
    ['csv', undefined, 'merged.csv'],
  ])('save as %s beside %s', (format, first, expected) => {
    expect(defaultSavePath(format, first)).toBe(expected);
  });
});
