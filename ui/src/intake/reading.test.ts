import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { newFileEntry } from './intake';
import { answerArrived, listRows, startReading, type ReadingPaths } from './reading';

// One step of the page: paths start reading, or one path's probe answers (a record or an error).
type Step = ['read', string[]] | ['ok', string] | ['fails', string];

const answer = (path: string, failed: boolean): FileEntry =>
  failed
    ? newFileEntry(path, { error: 'Could not open file: damaged' })
    : newFileEntry(path, { meta: { ...entry(path.split('/').pop()!, ['id']).meta, path } });

// What the list shows after each step, one word per row: "name" listed, "name!" failed, "name…" reading.
function shownAfterEach(steps: Step[], files: FileEntry[] = []): string[] {
  let reading: ReadingPaths = [];
  return steps.map((step) => {
    if (step[0] === 'read') reading = startReading(reading, step[1]);
    else ({ files, reading } = answerArrived(files, reading, step[1], answer(step[1], step[0] === 'fails')));
    return listRows(files, reading)
      .map((row) => (row.kind === 'reading' ? `${row.filename}…` : `${row.file.meta.filename}${row.file.error ? '!' : ''}`))
      .join(' ');
  });
}

describe('reading rows', () => {
  it.each<[string, string[], Step[], string[]]>([
    [
      'every file shows at once, and each takes its place as its own answer comes',
      [],
      [['read', ['/in/a.csv', '/in/b.csv', '/in/c.csv']], ['ok', '/in/a.csv'], ['ok', '/in/b.csv'], ['ok', '/in/c.csv']],
      ['a.csv… b.csv… c.csv…', 'a.csv b.csv… c.csv…', 'a.csv b.csv c.csv…', 'a.csv b.csv c.csv'],
    ],
    [
      'a failed file is listed with its error and holds up none of the others',
      [],
      [['read', ['/in/a.csv', '/in/bad.xlsx', '/in/c.csv']], ['fails', '/in/bad.xlsx'], ['ok', '/in/a.csv'], ['ok', '/in/c.csv']],
      ['a.csv… bad.xlsx… c.csv…', 'bad.xlsx! a.csv… c.csv…', 'bad.xlsx! a.csv c.csv…', 'bad.xlsx! a.csv c.csv'],
    ],
    [
      'a second drop while the first is read: its rows follow, and its answers list in arrival order',
      [],
      [['read', ['/in/a.csv']], ['read', ['/in/b.csv']], ['ok', '/in/b.csv'], ['ok', '/in/a.csv']],
      ['a.csv…', 'a.csv… b.csv…', 'b.csv a.csv…', 'b.csv a.csv'],
    ],
    [
      'a file listed meanwhile under another spelling shows once, and its answer adds nothing',
      ['/in/a.csv'],
      [['read', ['/IN/A.CSV', '/in/b.csv']], ['ok', '/in/b.csv'], ['ok', '/IN/A.CSV']],
      ['a.csv b.csv…', 'a.csv b.csv', 'a.csv b.csv'],
    ],
  ])('%s', (_, listed, steps, expected) => {
    expect(shownAfterEach(steps, listed.map((path) => answer(path, false)))).toEqual(expected);
  });

  it('rows being read keep their names and keys apart from the listed rows', () => {
    const rows = listRows([], ['C:\\Data\\Sales.CSV', '/plain']);
    expect(rows).toEqual([
      { kind: 'reading', path: 'C:\\Data\\Sales.CSV', filename: 'Sales.CSV', key: 'reading:c:/data/sales.csv' },
      { kind: 'reading', path: '/plain', filename: 'plain', key: 'reading:/plain' },
    ]);
  });
});
