// The "Result columns" section against the program itself: for each case the page's files are
// probed and merged by the real core (colvane-invoke, named by COLVANE_INVOKE), and the section's
// labels must equal the header row of the file that Merge & Save writes. Run by `npm run test:core`.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildMergeRequest } from '../merge/mergeRequest';
import { newFileEntry } from '../intake/intake';
import { initialPageState, type PageState } from '../state/pageState';
import { withFiles } from '../state/fileUpkeep';
import type { FileEntry, ParsedFileMeta } from '../types';
import { toggleExcludedColumn, toggleVerticalExclusion } from './exclusions';
import { resultColumns } from './resultColumns';

const invokeProgram = process.env.COLVANE_INVOKE ?? '';

interface Input {
  name: string;
  text: string; // the file's text; every case has rows whose keys match across files
}

interface Case {
  title: string;
  inputs: Input[];
  options?: Partial<PageState>;
  // Changes made through the panels once the files are listed.
  change?: (state: PageState) => PageState;
  expected: string[];
}

const csv = (name: string, header: string[], rows: string[][] = [['1'], ['2']]): Input => ({
  name,
  text: [header, ...rows.map((row) => header.map((_, i) => row[i] ?? `${row[0]}-${i}`))].map((r) => r.join(',')).join('\n') + '\n',
});
const A = csv('a.csv', ['id', 'name']);
const B = csv('b.csv', ['id', 'city']);
const B3 = csv('b.csv', ['id', 'city', 'name']);
const horizontal = { direction: 'horizontal' as const };
const renaming = { renameDuplicates: true, skipDuplicateColumns: false };
const neither = { renameDuplicates: false, skipDuplicateColumns: false };
const excludeVertically = (column: string) => (s: PageState) => withFiles(s, toggleVerticalExclusion(s.files, column));
const excludeFrom = (file: number, column: string) => (s: PageState) => withFiles(s, toggleExcludedColumn(s.files, file, column));

// Three months: March lacks Region; February adds Discount, March adds Notes.
const months = [
  csv('jan.csv', ['Date', 'Region', 'Sales Rep', 'Amount']),
  csv('feb.csv', ['Date', 'Region', 'Sales Rep', 'Amount', 'Discount']),
  csv('mar.csv', ['Date', 'Sales Rep', 'Amount', 'Notes']),
];
const monthsMatched = ['Date', 'Region', 'Sales Rep', 'Amount'];

const cases: Case[] = [
  { title: 'vertical, unmatched kept: every unmatched column is chosen at first', inputs: [A, B], expected: ['id', 'name', 'city'] },
  { title: 'vertical, a selection: every matched column and the selected ones', inputs: [A, B], options: { selectedUnmatched: ['city'] }, expected: ['id', 'name', 'city'] },
  { title: 'vertical, unmatched not kept: every matched column', inputs: [A, B], options: { keepUnmatched: false, selectedUnmatched: ['city'] }, expected: ['id', 'name'] },
  { title: 'three months, None: a matched column March lacks is written', inputs: months, options: { selectedUnmatched: [] }, expected: monthsMatched },
  { title: 'three months, All', inputs: months, options: { selectedUnmatched: ['Discount', 'Notes'] }, expected: [...monthsMatched, 'Discount', 'Notes'] },
  { title: 'three months, one chosen', inputs: months, options: { selectedUnmatched: ['Discount'] }, expected: [...monthsMatched, 'Discount'] },
  { title: 'three months, unmatched columns off', inputs: months, options: { keepUnmatched: false }, expected: monthsMatched },
  {
    title: 'vertical, an excluded matched column is gone from every file',
    inputs: [csv('a.csv', ['id', 'name', 'note']), csv('b.csv', ['note', 'id', 'city'])],
    change: excludeVertically('note'),
    expected: ['id', 'name', 'city'],
  },
  {
    title: 'vertical, a column one file excluded is not filled in from another',
    inputs: [csv('a.csv', ['id', 'name', 'note']), csv('b.csv', ['id', 'note'])],
    options: { selectedUnmatched: [] },
    change: excludeFrom(1, 'note'),
    expected: ['id', 'name'],
  },
  {
    title: 'vertical, reordered matched columns then a selected one',
    inputs: [csv('a.csv', ['id', 'name', 'x']), csv('b.csv', ['name', 'id', 'city'])],
    options: { selectedUnmatched: ['city'] },
    change: (s) => ({ ...s, matchedColumnOrder: ['x', 'name', 'id'] }),
    // x is a matched column b.csv lacks: written, empty for b.csv's rows.
    expected: ['x', 'name', 'id', 'city'],
  },
  {
    title: 'vertical, a header that is one cell holding tabs',
    inputs: [{ name: 'one.csv', text: '"id\tname\t\tcity"\n"1\tAnn\t\tParis"\n' }, csv('b.csv', ['city', 'id'])],
    options: { keepUnmatched: false },
    expected: ['id', 'name', 'city'],
  },
  { title: 'vertical, names differing in case are two columns', inputs: [A, csv('b.csv', ['ID', 'name'])], expected: ['id', 'name', 'ID'] },
  { title: 'vertical, the source file column comes last', inputs: [A, B], options: { addSourceColumn: true }, expected: ['id', 'name', 'city', 'Source file'] },
  {
    title: 'vertical, the source file column takes the next free name',
    inputs: [A, csv('b.csv', ['id', 'Source file', 'Source file_2'])],
    options: { addSourceColumn: true },
    change: (s) => ({ ...s, matchedColumnOrder: ['name', 'id'] }),
    expected: ['name', 'id', 'Source file', 'Source file_2', 'Source file_3'],
  },
  {
    title: 'vertical, the source file column avoids a name a file excludes',
    inputs: [A, csv('b.csv', ['id', 'Source file'])],
    options: { addSourceColumn: true },
    change: excludeFrom(1, 'Source file'),
    expected: ['id', 'name', 'Source file_2'],
  },
  { title: 'horizontal merges add no source file column', inputs: [A, B], options: { ...horizontal, addSourceColumn: true }, expected: ['id', 'name', 'city'] },
  { title: 'join, skipping duplicates', inputs: [A, B3], options: { ...horizontal }, expected: ['id', 'name', 'city'] },
  { title: 'join, renaming duplicates: the key column is written once', inputs: [A, B3], options: { ...horizontal, ...renaming }, expected: ['id', 'name', 'city', 'name_2'] },
  { title: 'join, neither option: a clash keeps the first file\'s column', inputs: [A, B3], options: { ...horizontal, ...neither }, expected: ['id', 'name', 'city'] },
  {
    title: 'join on differently named keys; the other file\'s id clashes',
    inputs: [A, csv('b.csv', ['code', 'id'])],
    options: { ...horizontal, ...renaming },
    change: (s) => ({ ...s, joinColumns: ['id', 'code'] }),
    expected: ['id', 'name', 'id_2'],
  },
  {
    title: 'join, an excluded key column is still joined on; another exclusion holds',
    inputs: [A, csv('b.csv', ['id', 'city', 'zip'])],
    options: { ...horizontal },
    change: (s) => excludeFrom(1, 'zip')(excludeFrom(1, 'id')(s)),
    expected: ['id', 'name', 'city'],
  },
  {
    title: 'join, three files renaming',
    inputs: [A, csv('b.csv', ['id', 'name']), csv('c.csv', ['name', 'id'])],
    options: { ...horizontal, ...renaming },
    expected: ['id', 'name', 'name_2', 'name_3'],
  },
  {
    title: 'join, renaming onto a taken name takes the next free one',
    inputs: [csv('a.csv', ['id', 'name', 'name_2']), csv('b.csv', ['id', 'name'])],
    options: { ...horizontal, ...renaming },
    expected: ['id', 'name', 'name_2', 'name_3'],
  },
  {
    title: 'position, renaming past the file\'s own names',
    inputs: [A, csv('b.csv', ['name', 'name_2'])],
    options: { ...horizontal, ...renaming },
    change: (s) => ({ ...s, joinColumns: ['', ''] }),
    expected: ['id', 'name', 'name_3', 'name_2'],
  },
  {
    title: 'vertical, a file whose columns are all excluded takes no part in the common columns',
    inputs: [A, csv('b.csv', ['name', 'id', 'city']), csv('c.csv', ['x', 'y'])],
    options: { keepUnmatched: false },
    change: (s) => excludeFrom(2, 'y')(excludeFrom(2, 'x')(s)),
    expected: ['id', 'name'],
  },
  { title: 'join, a column ending in _right is kept', inputs: [A, csv('b.csv', ['id', 'hand_right'])], options: { ...horizontal }, expected: ['id', 'name', 'hand_right'] },
  {
    title: 'position, renaming duplicates',
    inputs: [A, B3],
    options: { ...horizontal, ...renaming },
    change: (s) => ({ ...s, joinColumns: ['', ''] }),
    expected: ['id', 'name', 'id_2', 'city', 'name_2'],
  },
  {
    title: 'position, skipping duplicates and an exclusion',
    inputs: [A, B3],
    options: { ...horizontal },
    change: (s) => excludeFrom(0, 'name')({ ...s, joinColumns: ['', ''] }),
    expected: ['id', 'city', 'name'],
  },
];

function invoke(command: string, args: unknown, home: string): { ok?: unknown; error?: string } {
  try {
    return JSON.parse(execFileSync(invokeProgram, [command, JSON.stringify(args)], { env: { ...process.env, XDG_DATA_HOME: home, XDG_CONFIG_HOME: home } }).toString());
  } catch (error) {
    const stdout = (error as { stdout?: Buffer }).stdout?.toString() ?? '';
    if (stdout.startsWith('{')) return JSON.parse(stdout);
    throw error;
  }
}

describe('result columns equal the header the program writes', () => {
  let folder = '';
  beforeAll(() => {
    if (!invokeProgram || !existsSync(invokeProgram)) {
      throw new Error('COLVANE_INVOKE must name a built colvane-invoke (for example build-asan/colvane-invoke)');
    }
    folder = mkdtempSync(join(tmpdir(), 'colvane-result-columns-'));
  });
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  it.each(cases.map((c) => [c.title, c] as const))('%s', (title, c) => {
    const dir = mkdtempSync(join(folder, 'case-'));
    const files: FileEntry[] = c.inputs.map((input) => {
      const path = join(dir, input.name);
      writeFileSync(path, input.text);
      const probe = invoke('parse_file', { path }, folder);
      return newFileEntry(path, 'ok' in probe ? { meta: probe.ok as ParsedFileMeta } : { error: String(probe.error) });
    });
    let state = withFiles({ ...initialPageState(), ...c.options }, files);
    // Choices that the listing itself would change are made after it, as the user makes them.
    if (c.options?.joinColumns) state = { ...state, joinColumns: c.options.joinColumns };
    if (c.options?.selectedUnmatched) state = { ...state, selectedUnmatched: c.options.selectedUnmatched };
    if (c.change) state = c.change(state);

    const shown = resultColumns(state).map((item) => item.col);
    const request = buildMergeRequest({ ...state, format: 'csv' }, join(dir, 'merged.csv'));
    const answer = invoke('merge_and_export', request, folder);
    expect(answer.error, title).toBeUndefined();
    const written = readFileSync(join(dir, 'merged.csv'), 'utf8').split(/\r?\n/)[0].split(',');
    expect(shown).toEqual(written);
    expect(shown).toEqual(c.expected);
  });
});
