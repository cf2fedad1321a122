// The table of cases the program's command line is checked against as well (its own copy of the
// quick run and of the Merge & Save request): for each list of probed files, either a preset run
// from the Apply tab's quick bar or options set on the Merge tab, and what the page then sends.
// UPDATE_PAGE_REQUESTS=1 rewrites the expectations from this page code (review the diff).
import { readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { mapColumn } from '../columns/columnMap';
import { buildMergeRequest } from '../merge/mergeRequest';
import { withFiles } from '../state/fileUpkeep';
import { initialPageState, type PageState } from '../state/pageState';
import type { FileEntry, MergeRequest } from '../types';
import { headerColumnsOf } from './fileColumns';
import { readPresetDocument } from './presetDocument';
import { preparePresetFiles, type Probe } from './presetProbes';
import { quickRunRequest, takeOverForQuickRun } from './presetTakeOver';

interface CaseFile {
  path: string;
  filename?: string;
  format?: string;
  columns?: string[];
  error?: string;
  // A workbook's sheets (else the one "Sheet1"), and the sheet the row shows (else the first).
  sheets?: string[];
  sheetIndex?: number;
  // What reading the file again answers, by sheet and delimiter: its columns or its failure.
  probes?: { sheetIndex?: number; delimiter?: string; columns?: string[]; error?: string }[];
}

interface Case {
  name: string;
  files: CaseFile[];
  preset?: unknown;
  quickFormat?: string;
  options?: Partial<PageState>;
  // Columns mapped on the chips, in turn, after the files were listed: [column, new name].
  map?: [string, string][];
  expect?: { request?: MergeRequest; message?: string; unreadable?: true };
}

// Tests run from ui/.
const table = resolve(process.cwd(), '../tests/fixtures/page_requests/cases.json');
const fixture: { outputPath: string; cases: Case[] } = JSON.parse(readFileSync(table, 'utf8'));

function entry(file: CaseFile): FileEntry {
  const config = { path: file.path, sheetIndex: file.sheetIndex ?? 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] };
  if (file.error !== undefined) {
    const filename = file.path.slice(file.path.lastIndexOf('/') + 1);
    return { meta: { path: file.path, filename, format: '', sheets: [], rowCount: 0, columns: [], previewRows: [] }, config, error: file.error };
  }
  const meta = { path: file.path, filename: file.filename ?? '', format: file.format ?? '', sheets: file.sheets ?? ['Sheet1'], rowCount: 1, columns: file.columns ?? [], previewRows: [] };
  return { meta, config, error: null };
}

// The program's probe_sheet, answering from the case's table.
function probeOf(c: Case): Probe {
  return async (path, choice) => {
    const file = c.files.find((f) => f.path === path);
    const answer = file?.probes?.find((p) => (p.sheetIndex ?? 0) === choice.sheetIndex && p.delimiter === choice.delimiter);
    if (!file || !answer) throw new Error(`no probe of sheet ${choice.sheetIndex} in the table`);
    if (answer.error !== undefined) throw answer.error;
    return { ...entry(file).meta, columns: answer.columns ?? [] };
  };
}

// What the page sends for one case, as the expectation is written.
async function outcome(c: Case): Promise<Case['expect']> {
  // The window just after these files were dropped on it.
  let listed = withFiles(initialPageState(), c.files.map(entry));
  for (const [column, to] of c.map ?? []) listed = withFiles(listed, mapColumn(listed.files, headerColumnsOf, column, to).files);
  if (c.options !== undefined) return { request: buildMergeRequest({ ...listed, ...c.options }, fixture.outputPath) };
  const doc = readPresetDocument(c.preset);
  if (doc === null) return { unreadable: true };
  const quick = { ...doc, format: c.quickFormat as typeof doc.format };
  const prepared = await preparePresetFiles(quick, listed.files, probeOf(c));
  if (prepared.message !== undefined) return { message: prepared.message };
  const taken = takeOverForQuickRun(quick, withFiles(listed, prepared.files));
  if (taken.message !== undefined) return { message: taken.message };
  return { request: quickRunRequest(quick, taken.state, fixture.outputPath) };
}

describe('page requests shared with the command line', () => {
  if (process.env.UPDATE_PAGE_REQUESTS === '1') {
    it('rewrites the expectations', async () => {
      for (const c of fixture.cases) c.expect = await outcome(c);
      writeFileSync(table, `${JSON.stringify(fixture, null, 2)}\n`);
    });
    return;
  }
  it.each(fixture.cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    expect(c.expect).toBeDefined();
    expect(await outcome(c)).toEqual(c.expect);
  });
});
