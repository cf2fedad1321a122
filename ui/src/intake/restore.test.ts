import { FILE_NOT_FOUND } from '../state/rowNotes';
import type { FileConfig, ParsedFileMeta } from '../types';
import { newFileConfig } from './intake';
import { probeSavedFiles } from './restore';

const NOT_FOUND = 'Could not read file: No such file or directory (os error 2)';
const metaOf = (path: string, columns: string[], previewRows: string[][] = []): ParsedFileMeta => ({
  path,
  filename: path.slice(path.lastIndexOf('/') + 1),
  format: path.split('.').pop()!,
  sheets: ['Sheet1', 'Sheet2'],
  rowCount: 2,
  columns,
  previewRows,
});

describe('restoring the files of a kept session', () => {
  it('probes each file, one after another, with the choices it had; gone and broken files stay listed', async () => {
    const configs: FileConfig[] = [
      { ...newFileConfig('/d/a.csv'), encoding: 'windows-1252', excludedColumns: ['b'] },
      newFileConfig('/d/gone.csv'),
      { ...newFileConfig('/d/book.xlsx'), sheetIndex: 1, headerRow: 2 },
      newFileConfig('/d/bad.csv'),
    ];
    const probed: Record<string, unknown>[] = [];
    let running = 0;
    const probe = async (args: Record<string, unknown>) => {
      probed.push(args);
      running += 1;
      expect(running).toBe(1);
      await Promise.resolve();
      running -= 1;
      const path = String(args.path);
      if (path.endsWith('gone.csv')) throw NOT_FOUND;
      if (path.endsWith('bad.csv')) throw 'UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3';
      if (path.endsWith('.xlsx')) return args.headerRow === 0 ? metaOf(path, ['Title'], [[''], ['id', 'name']]) : metaOf(path, ['id', 'name']);
      return metaOf(path, ['a', 'b']);
    };
    const entries = await probeSavedFiles(configs, probe);

    expect(probed).toEqual([
      { path: '/d/a.csv', sheetIndex: 0, headerRow: 0, encoding: 'windows-1252' },
      { path: '/d/gone.csv', sheetIndex: 0, headerRow: 0 },
      { path: '/d/book.xlsx', sheetIndex: 1, headerRow: 2 },
      { path: '/d/book.xlsx', sheetIndex: 1, headerRow: 0 },
      { path: '/d/bad.csv', sheetIndex: 0, headerRow: 0 },
    ]);
    expect(entries.map((entry) => entry.config)).toEqual(configs);
    expect(entries.map((entry) => entry.error)).toEqual([
      null,
      FILE_NOT_FOUND,
      null,
      'UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3',
    ]);
    expect(entries[1].meta).toMatchObject({ path: '/d/gone.csv', filename: 'gone.csv', format: '', columns: [] });
    expect(entries[2].meta.columns).toEqual(['id', 'name']);
    expect(entries[2].firstRows).toEqual([['Title'], [''], ['id', 'name']]);
    expect(entries[0]).not.toHaveProperty('firstRows');
  });

  it('a header row whose top rows cannot be read again keeps the file, without the header choice', async () => {
    const config = { ...newFileConfig('/d/t.csv'), headerRow: 1 };
    const probe = async (args: Record<string, unknown>) => {
      if (args.headerRow === 0) throw NOT_FOUND;
      return metaOf('/d/t.csv', ['id']);
    };
    const [restored] = await probeSavedFiles([config], probe);
    expect(restored).toMatchObject({ error: null, firstRows: [] });
  });
});
