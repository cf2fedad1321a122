import { entry } from '../testing/fileEntries';
import type { FileEntry, ParsedFileMeta } from '../types';
import { appendNewEntries, dialogPaths, extensionOf, newFileEntry, normalizePath, pathsToProbe, runIntake } from './intake';

const meta = (path: string, columns = ['id']): ParsedFileMeta => ({
  path,
  filename: path.split('/').pop()!,
  format: extensionOf(path),
  sheets: ['Sheet1'],
  rowCount: 3,
  columns,
  previewRows: [],
});

const listed = (path: string): FileEntry => newFileEntry(path, { meta: meta(path) });

describe('intake: which paths are probed', () => {
  it.each<[string, string[], FileEntry[], string[], string[]]>([
    ['every accepted extension, in any case, ODS included', ['/a.XLSX', '/b.xls', '/c.ods', '/d.Csv', '/e.tsv', '/f.txt'], [], [], ['/a.XLSX', '/b.xls', '/c.ods', '/d.Csv', '/e.tsv', '/f.txt']],
    ['a PDF, a folder and a name without extension are dropped', ['/x.pdf', '/data/folder', '/data.v2/notes', '/ok.csv'], [], [], ['/ok.csv']],
    ['a file listed under another spelling is refused', ['C:\\Data\\Sales.CSV', '/new.csv'], [listed('c:/data/sales.csv')], [], ['/new.csv']],
    ['a path named twice in one list is probed once', ['/a.csv', '/A.csv', '/a.csv'], [], [], ['/a.csv']],
    ['a path another intake is probing is refused', ['/a.csv', '/b.csv'], [], ['/b.csv'], ['/a.csv']],
  ])('%s', (_, paths, files, pending, expected) => {
    expect(pathsToProbe(paths, files, new Set(pending))).toEqual(expected);
  });

  it('normalises backslashes and letter case only', () => {
    expect(normalizePath('C:\\Data\\Sales.CSV')).toBe('c:/data/sales.csv');
    expect(normalizePath('/Home/ü/Ä b.csv')).toBe('/home/ü/ä b.csv');
  });
});

describe('intake: entries', () => {
  it('a failed probe lists a substitute record with the error, under the path as received', () => {
    expect(newFileEntry('C:\\in\\bad.xlsx', { error: 'Could not open' })).toEqual({
      meta: { path: 'C:\\in\\bad.xlsx', filename: 'bad.xlsx', format: '', sheets: [], rowCount: 0, columns: [], previewRows: [] },
      config: { path: 'C:\\in\\bad.xlsx', sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] },
      error: 'Could not open',
    });
    expect(newFileEntry('plain', { error: 'e' }).meta.filename).toBe('plain');
    expect(newFileEntry('/a/b/c.csv', { error: 'e' }).meta.filename).toBe('c.csv');
  });

  it('appends only entries the list does not hold at that moment', () => {
    const a = listed('/a.csv');
    const result = appendNewEntries([a], [listed('/A.CSV'), listed('/b.csv')]);
    expect(result.map((file) => file.meta.path)).toEqual(['/a.csv', '/b.csv']);
  });

  it('reads the dialog answer as a list of paths', () => {
    expect(dialogPaths(null)).toEqual([]);
    expect(dialogPaths('/a.csv')).toEqual(['/a.csv']);
    expect(dialogPaths(['/a.csv', '/b.csv'])).toEqual(['/a.csv', '/b.csv']);
  });
});

describe('intake: one run', () => {
  // A probe whose answers the test releases one by one.
  function controlledProbe(failing: Record<string, string> = {}) {
    const started: string[] = [];
    const waiting: (() => void)[] = [];
    const probe = (path: string) =>
      new Promise<ParsedFileMeta>((resolve, reject) => {
        started.push(path);
        waiting.push(() => (failing[path] ? reject(failing[path]) : resolve(meta(path))));
      });
    const releaseNext = async () => {
      waiting.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { probe, started, releaseNext };
  }

  // What the intake told the page, in order: the kept paths, then each answer with its error.
  function recorder() {
    const log: (string | [string, string | null])[] = [];
    const events = {
      started: (paths: string[]) => log.push(`reading ${paths.join(' ')}`),
      answered: (path: string, entry: FileEntry) => log.push([path, entry.error]),
    };
    return { log, events };
  }

  it('probes one after another and hands each entry over as soon as its own probe answered', async () => {
    const { probe, started, releaseNext } = controlledProbe({ '/bad.xlsx': 'Could not open' });
    const pending = new Set<string>();
    const { log, events } = recorder();
    const run = runIntake(['/a.csv', '/bad.xlsx', '/b.csv', '/x.pdf'], [], pending, probe, events);
    await Promise.resolve();
    expect(log).toEqual(['reading /a.csv /bad.xlsx /b.csv']);
    expect(started).toEqual(['/a.csv']);
    expect([...pending]).toEqual(['/a.csv', '/bad.xlsx', '/b.csv']);
    await releaseNext();
    expect(log.slice(1)).toEqual([['/a.csv', null]]);
    expect(started).toEqual(['/a.csv', '/bad.xlsx']);
    // A failure is that file's answer; the next file is read all the same.
    await releaseNext();
    expect(log.slice(1)).toEqual([['/a.csv', null], ['/bad.xlsx', 'Could not open']]);
    expect(started).toEqual(['/a.csv', '/bad.xlsx', '/b.csv']);
    await releaseNext();
    await run;
    expect(log.slice(3)).toEqual([['/b.csv', null]]);
    expect(pending.size).toBe(0);
  });

  it('an overlapping intake leaves the files being probed to the first one', async () => {
    const { probe, started, releaseNext } = controlledProbe();
    const pending = new Set<string>();
    const { log, events } = recorder();
    const first = runIntake(['/a.csv'], [], pending, probe, events);
    const second = runIntake(['/A.csv', '/b.csv'], [], pending, probe, events);
    await Promise.resolve();
    expect(started).toEqual(['/a.csv', '/b.csv']);
    await releaseNext();
    await releaseNext();
    await Promise.all([first, second]);
    expect(log).toEqual(['reading /a.csv', 'reading /b.csv', ['/a.csv', null], ['/b.csv', null]]);
  });

  it('a file taken off before its turn is not probed; the others are', async () => {
    const { probe, started, releaseNext } = controlledProbe();
    const pending = new Set<string>();
    const { log, events } = recorder();
    const run = runIntake(['/a.csv', '/huge.csv', '/b.csv'], [], pending, probe, events);
    await Promise.resolve();
    pending.delete('/huge.csv');
    await releaseNext();
    expect(started).toEqual(['/a.csv', '/b.csv']);
    await releaseNext();
    await run;
    expect(log).toEqual(['reading /a.csv /huge.csv /b.csv', ['/a.csv', null], ['/b.csv', null]]);
  });

  it('nothing kept: no probe and nothing to show', async () => {
    const probe = vi.fn();
    const { log, events } = recorder();
    await runIntake(['/x.pdf', '/data/A.csv'], [entry('a.csv', ['id'])], new Set(), probe, events);
    expect(probe).not.toHaveBeenCalled();
    expect(log).toEqual([]);
  });
});

describe('intake: nothing new', () => {
  it('a dialog closed without a choice gives no paths, whichever empty answer it sends', () => {
    expect(dialogPaths(undefined)).toEqual([]);
    expect(dialogPaths([])).toEqual([]);
  });

  it('the list stays the same object when every entry is already listed', () => {
    const files = [listed('/a.csv')];
    expect(appendNewEntries(files, [listed('/A.csv')])).toBe(files);
    expect(appendNewEntries(files, [])).toBe(files);
  });
});
