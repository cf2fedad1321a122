import { fileActions } from '../state/fileActions';
import { initialPageState } from '../state/pageState';
import { removedAt, type Removed } from '../state/undo';
import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { newFileEntry } from './intake';
import { answerArrived, listRows, startReading, type ReadingPaths } from './reading';

// One step of the page: paths start reading, or one path's probe answers (a record or an error).
type Step = ['read', string[]] | ['ok', string] | ['fails', string];
// The same, with what the user does meanwhile: remove a row being read, "Clear all", and its "Undo".
type UserStep = Step | ['remove', string] | ['clear'] | ['undo'];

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

// The same through the page's own state changes, user steps included.
function shownOnPageAfterEach(steps: UserStep[]): string[] {
  let state = initialPageState();
  let cleared: Removed<FileEntry>[] = [];
  return steps.map((step) => {
    if (step[0] === 'read') state = fileActions.startReading(step[1])(state);
    else if (step[0] === 'ok' || step[0] === 'fails') state = fileActions.answered(step[1], answer(step[1], step[0] === 'fails'))(state);
    else if (step[0] === 'remove') state = fileActions.stopReading(step[1])(state);
    else if (step[0] === 'clear') {
      cleared = removedAt(state.files, state.files.map((_, i) => i));
      state = fileActions.clear()(state);
    } else state = fileActions.restore(cleared)(state);
    return listRows(state.files, state.readingPaths)
      .map((row) => (row.kind === 'reading' ? `${row.filename}…` : row.file.meta.filename))
      .join(' ');
  });
}

describe('reading rows taken off the list', () => {
  it.each<[string, UserStep[], string[]]>([
    [
      'a row removed while read: its late answer, record or error, is never listed',
      [['read', ['/in/a.csv', '/in/huge.csv', '/in/bad.xlsx']], ['remove', '/in/huge.csv'], ['remove', '/IN/BAD.XLSX'], ['ok', '/in/a.csv'], ['ok', '/in/huge.csv'], ['fails', '/in/bad.xlsx']],
      ['a.csv… huge.csv… bad.xlsx…', 'a.csv… bad.xlsx…', 'a.csv…', 'a.csv', 'a.csv', 'a.csv'],
    ],
    [
      'the same file dropped again after its row was removed is listed by its answer',
      [['read', ['/in/huge.csv']], ['remove', '/in/huge.csv'], ['read', ['/in/huge.csv']], ['ok', '/in/huge.csv']],
      ['huge.csv…', '', 'huge.csv…', 'huge.csv'],
    ],
    [
      '"Clear all" drops the rows being read too, and its undo brings back only what was listed',
      [['read', ['/in/a.csv', '/in/b.csv']], ['ok', '/in/a.csv'], ['clear'], ['ok', '/in/b.csv'], ['undo']],
      ['a.csv… b.csv…', 'a.csv b.csv…', '', '', 'a.csv'],
    ],
    [
      '"Clear all" with only rows being read leaves nothing, and their answers add nothing',
      [['read', ['/in/a.csv']], ['clear'], ['fails', '/in/a.csv']],
      ['a.csv…', '', ''],
    ],
  ])('%s', (_, steps, expected) => {
    expect(shownOnPageAfterEach(steps)).toEqual(expected);
  });
});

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
