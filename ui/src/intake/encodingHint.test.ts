import { encodingChoiceValue, encodingHint, isEncodingName, refusedAsUtf8, withSuggestedEncoding } from './encoding';
import { newFileEntry } from './intake';
import type { FileEntry, ParsedFileMeta } from '../types';

const DECODE = 'UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 10';
const refused = (path = '/d/old.csv', changes: Partial<FileEntry> = {}): FileEntry => ({ ...newFileEntry(path, { error: DECODE }), ...changes });
const meta: ParsedFileMeta = { path: '/d/new.csv', filename: 'new.csv', format: 'csv', sheets: ['Sheet1'], rowCount: 1, columns: ['a'], previewRows: [] };
const read = newFileEntry('/d/new.csv', { meta });

describe('a row refused as not UTF-8 points to its encoding choice', () => {
  it.each<[string, FileEntry, boolean, string | null, string]>([
    ['refused, nothing suggested', refused(), true, 'Not UTF-8 text: choose its encoding here', ''],
    ['refused, Windows-1252 fits', refused('/d/old.csv', { suggestedEncoding: 'windows-1252' }), true, 'Not UTF-8 text: it reads as Windows-1252', 'windows-1252'],
    ['read, then refused as UTF-8 when read again', { ...read, reprobeError: DECODE, suggestedEncoding: 'windows-1252' }, true, 'Not UTF-8 text: it reads as Windows-1252', 'windows-1252'],
    ['refused in an encoding the user chose', { ...refused(), config: { ...refused().config, encoding: 'utf-16le' } }, false, null, 'utf-16le'],
    ['a workbook', refused('/d/book.xlsx'), false, null, ''],
    ['a file that is gone', newFileEntry('/d/gone.csv', { error: 'Could not read file: No such file or directory (os error 2)' }), false, null, ''],
    ['a file read as UTF-8', read, false, null, ''],
  ])('%s', (_, file, isRefused, hint, shown) => {
    expect(refusedAsUtf8(file)).toBe(isRefused);
    expect(encodingHint(file)).toBe(hint);
    expect(encodingChoiceValue(file)).toBe(shown);
  });

  it('a suggestion lands on its row only while that row is still refused', () => {
    const files = [read, refused()];
    const suggested = withSuggestedEncoding(files, '/d/old.csv', 'windows-1252');
    expect(suggested[1].suggestedEncoding).toBe('windows-1252');
    expect(suggested[0]).toBe(read);
    expect(withSuggestedEncoding(suggested, '/d/old.csv', 'windows-1252')).toBe(suggested);
    expect(withSuggestedEncoding(files, '/d/new.csv', 'windows-1252')).toBe(files);
    expect(withSuggestedEncoding(files, '/d/removed.csv', 'windows-1252')).toBe(files);
  });

  it.each([
    ['windows-1252', true],
    ['utf-16le', true],
    ['utf-8', false],
    ['toString', false],
    [null, false],
  ])('the answer %s is an encoding name: %s', (answer, valid) => {
    expect(isEncodingName(answer)).toBe(valid);
  });
});
