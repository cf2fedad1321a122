import { newFileEntry } from './intake';
import { ENCODING_CHOICES, offersEncoding } from './encoding';
import { probeSheetArgs, withReprobed } from './reprobe';
import { fileConfigsToSend } from '../merge/mergeRequest';
import type { FileEntry, ParsedFileMeta } from '../types';

const DECODE = 'UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3';
const failed = (path: string, error: string): FileEntry => newFileEntry(path, { error });
const meta = (path: string): ParsedFileMeta => ({
  path,
  filename: path.slice(path.lastIndexOf('/') + 1),
  format: 'csv',
  sheets: ['Sheet1'],
  rowCount: 1,
  columns: ['Name', 'Café'],
  previewRows: [['Zoë', 'x']],
});

describe('the encoding choice', () => {
  it.each<[string, FileEntry, boolean]>([
    ['a CSV refused as invalid UTF-8', failed('/d/old.csv', DECODE), true],
    ['a TXT refused as invalid UTF-8', failed('/d/old.TXT', DECODE), true],
    ['a CSV that could not be read at all', failed('/d/gone.csv', 'Could not read file: No such file or directory'), false],
    ['a workbook, whatever it says', failed('/d/book.xlsx', DECODE), false],
    ['a CSV read as UTF-8', newFileEntry('/d/new.csv', { meta: meta('/d/new.csv') }), false],
    [
      'a CSV read in a chosen encoding',
      { ...newFileEntry('/d/old.csv', { meta: meta('/d/old.csv') }), config: { ...newFileEntry('/d/old.csv', { meta: meta('/d/old.csv') }).config, encoding: 'latin-1' } },
      true,
    ],
  ])('%s: offered %s', (_, file, offered) => {
    expect(offersEncoding(file)).toBe(offered);
  });

  it('a chosen encoding is probed, kept by the row and sent with the merge; going back drops it', () => {
    const row = failed('/d/old.csv', DECODE);
    expect(probeSheetArgs('/d/old.csv', { sheetIndex: 0, headerRow: 0, encoding: 'windows-1252' })).toEqual({
      path: '/d/old.csv',
      sheetIndex: 0,
      headerRow: 0,
      encoding: 'windows-1252',
    });
    expect(probeSheetArgs('/d/old.csv', { sheetIndex: 0, headerRow: 0 })).not.toHaveProperty('encoding');

    const [read] = withReprobed([row], '/d/old.csv', { sheetIndex: 0, headerRow: 0, encoding: 'windows-1252' }, { meta: meta('/d/old.csv') });
    expect(read.error).toBeNull();
    expect(read.meta.columns).toEqual(['Name', 'Café']);
    expect(read.config.encoding).toBe('windows-1252');
    expect(fileConfigsToSend([read], { direction: 'vertical', skipDuplicateColumns: false })[0].encoding).toBe('windows-1252');

    const [back] = withReprobed([read], '/d/old.csv', { sheetIndex: 0, headerRow: 0 }, { meta: meta('/d/old.csv') });
    expect(back.config).not.toHaveProperty('encoding');
    expect(fileConfigsToSend([back], { direction: 'vertical', skipDuplicateColumns: false })[0]).not.toHaveProperty('encoding');
  });
});

describe('the encoding choices', () => {
  it.each(['/d/old.csv', '/d/old.tsv', '/d/old.txt', '/d/OLD.Tsv'])('a text file %s refused as invalid UTF-8 offers them', (path) => {
    expect(offersEncoding(failed(path, DECODE))).toBe(true);
  });

  it('offers UTF-8 first, then every encoding the program reads once, each under its own label', () => {
    const values = ENCODING_CHOICES.map((choice) => choice.value);
    expect(values[0]).toBe('');
    expect([...values.slice(1)].sort()).toEqual(['latin-1', 'utf-16be', 'utf-16le', 'windows-1252']);
    const labels = ENCODING_CHOICES.map((choice) => choice.label);
    expect(new Set(labels).size).toBe(labels.length);
    expect(labels.every((label) => label.startsWith('Read as '))).toBe(true);
  });
});
