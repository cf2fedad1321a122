// File intake, the file list, the column analysis and the result columns, against the dev bridge
// and the real core, in Chromium: real files dropped on the window, and the result columns
// compared with the header of the file that Merge & Save writes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { dragOnto, eventually, pageSession } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
let bridge;
let page;

async function open() {
  await session.open({ viewport: { width: 1600, height: 1000 } });
  ({ bridge, page } = session);
}

// The workbooks are written by Debian's python3: XLSX through openpyxl, ODS as the few zip
// entries a spreadsheet needs (standard library only).
const XLSX_SCRIPT = `
import json, sys, openpyxl
wb = openpyxl.Workbook(); first = True
for title, rows in json.loads(sys.argv[2]):
    ws = wb.active if first else wb.create_sheet(); ws.title = title; first = False
    for r in rows: ws.append(r)
wb.save(sys.argv[1])`;
const ODS_SCRIPT = `
import json, sys, zipfile
from xml.sax.saxutils import escape
rows = json.loads(sys.argv[2])
cell = lambda v: '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(v)
body = ''.join('<table:table-row>%s</table:table-row>' % ''.join(cell(v) for v in r) for r in rows)
content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content'
  ' xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
  ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
  ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
  '<office:body><office:spreadsheet><table:table table:name="Sheet1">%s</table:table>'
  '</office:spreadsheet></office:body></office:document-content>') % body
manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest'
  ' xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
  '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
  '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.spreadsheet')
    z.writestr('META-INF/manifest.xml', manifest, zipfile.ZIP_DEFLATED)
    z.writestr('content.xml', content, zipfile.ZIP_DEFLATED)`;

function makeInputs() {
  const dir = join(session.home.root, 'in');
  mkdirSync(dir, { recursive: true });
  const path = (name) => join(dir, name);
  writeFileSync(path('jan.csv'), 'id,name\n1,Ann\n2,Bob\n');
  writeFileSync(path('feb.csv'), 'id,name,region\n3,Cy,North\n4,Di,South\n5,Ed,East\n');
  execFileSync('/usr/bin/python3', ['-c', XLSX_SCRIPT, path('mar.xlsx'), JSON.stringify([
    ['March', [['id', 'city', 'name'], [6, 'Oslo', 'Fay']]],
    ['Notes', [['remark'], ['second sheet']]],
  ])]);
  execFileSync('/usr/bin/python3', ['-c', ODS_SCRIPT, path('apr.ods'), JSON.stringify([['name', 'id', 'zip'], ['Gus', '7', '0150']])]);
  writeFileSync(path('broken.xlsx'), 'PK\u0003\u0004 this is not a workbook');
  writeFileSync(path('manual.pdf'), '%PDF-1.4\n%%EOF\n');
  return { dir, path };
}

const drop = (paths) => bridge.post('/test/drag-drop', { type: 'drop', paths });
const rows = () => page.getByTestId('file-row');
// A row's text without its sheet and header-row choices.
const rowTexts = () =>
  rows().evaluateAll((elements) =>
    elements.map((element) => {
      const copy = element.cloneNode(true);
      copy.querySelectorAll('select').forEach((choice) => choice.remove());
      return copy.textContent;
    }),
  );
const resultLabels = () => page.getByTestId('result-column').allTextContents();
const matchedChips = () => page.getByRole('group', { name: 'Matched columns', exact: true }).locator('.columnChip');

// Merges through the page's own button into `out` (CSV) and answers the written header.
async function mergeAndReadHeader(out) {
  await page.getByRole('radio', { name: 'CSV', exact: true }).click();
  await bridge.post('/test/dialog', { save: [{ ok: out }] });
  await page.getByRole('button', { name: 'Merge & Save' }).click();
  await page.getByText('File saved').waitFor();
  return readFileSync(out, 'utf8').split(/\r?\n/)[0].split(',');
}

// Drags from the centre of one element to the centre of another with the mouse, in steps.
// Holds the probe of the file named NAME until the returned function lets it through.
async function holdProbeOf(name) {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route('**/invoke/parse_file', async (route) => {
    if (route.request().postDataJSON().path.endsWith(name)) await held;
    await route.continue();
  });
  return release;
}

describe('files and columns', () => {
  test('dropped files are listed together with badges, counts and the core\'s error; drag, exclude, select, switch direction; result columns equal the written header', async () => {
    const { dir, path } = makeInputs();
    await open();
    const expectedError = (await bridge.post('/invoke/parse_file', { path: path('broken.xlsx') })).error;
    assert.ok(expectedError, 'the damaged workbook fails its probe');

    await drop(['jan.csv', 'feb.csv', 'mar.xlsx', 'apr.ods', 'broken.xlsx', 'manual.pdf'].map(path));
    // The rows appear together, after the last probe.
    // Each file is listed as its probe answers: wait for the last one.
    await eventually(async () => (await rows().count()) === 5 && (await page.getByTestId('reading-row').count()) === 0);
    assert.deepEqual(await rowTexts(), [
      'CSVjan.csv · 2 rows · 2 colsHeader',
      'CSVfeb.csv · 3 rows · 3 colsHeader',
      'XLSXmar.xlsx · 1 row · 3 colsAdd the other sheetsHeader',
      'ODSapr.ods · 1 row · 3 colsHeader',
      `?broken.xlsx — ${expectedError}`,
    ]);
    const failed = rows().nth(4);
    assert.match(await failed.getAttribute('class'), /is-failed/);
    assert.equal(await failed.evaluate((row) => getComputedStyle(row.querySelector('.fileList-error')).color), 'rgb(185, 28, 28)');
    assert.equal(await page.getByRole('heading', { name: 'Files (5)' }).count(), 1);

    // The same files again, under another spelling: nothing added.
    await drop([path('JAN.CSV'), path('manual.pdf')]);
    await page.waitForTimeout(300);
    assert.equal(await rows().count(), 5);

    // Reorder by dragging a handle: the ODS file to the top.
    await dragOnto(page, rows().nth(3).getByLabel('Drag to reorder'), rows().nth(0));
    assert.deepEqual((await rowTexts()).map((t) => t.split(' ·')[0]), ['ODSapr.ods', 'CSVjan.csv', 'CSVfeb.csv', 'XLSXmar.xlsx', `?broken.xlsx — ${expectedError}`]);

    // The base file is now apr.ods (name, id, zip); the matched order keeps the user's order so
    // far (jan's id, name) and adds zip.
    assert.deepEqual(await matchedChips().allTextContents(), ['id', 'name', 'zip']);
    assert.deepEqual(await resultLabels(), ['id', 'name', 'zip', 'region', 'city']);

    // Move zip to the front with a drag, then exclude it with a click, and leave out city (every
    // unmatched column starts chosen), so that region alone is kept.
    await dragOnto(page, matchedChips().nth(2), matchedChips().nth(0));
    assert.deepEqual(await matchedChips().allTextContents(), ['zip', 'id', 'name']);
    assert.deepEqual(await resultLabels(), ['zip', 'id', 'name', 'region', 'city']);
    await matchedChips().nth(0).click();
    assert.equal(await matchedChips().nth(0).getAttribute('title'), 'Click to include · drag to reorder');
    const unmatched = page.getByRole('group', { name: 'Unmatched columns', exact: true });
    await unmatched.getByRole('button', { name: 'city' }).click();
    assert.deepEqual(await unmatched.getByRole('button').allTextContents(), ['✓ region', 'city']);
    const vertical = await resultLabels();
    assert.deepEqual(vertical, ['id', 'name', 'region']);
    assert.deepEqual(await mergeAndReadHeader(join(dir, 'vertical.csv')), vertical);

    // Horizontally: one block per valid file, the base tagged, duplicates skipped.
    await page.getByRole('radio', { name: 'Horizontally' }).click();
    assert.deepEqual(await page.getByRole('group', { name: /\.(csv|ods|xlsx)$/ }).locator('h3').allTextContents(), ['apr.ods', 'jan.csv', 'feb.csv', 'mar.xlsx']);
    assert.equal(await rows().nth(0).getByText('BASE').count(), 1);
    const feb = page.getByRole('group', { name: 'feb.csv' });
    assert.equal(await feb.locator('.columnChip', { hasText: 'name' }).getAttribute('title'), 'Skipped (duplicate)');
    await page.getByRole('group', { name: 'mar.xlsx' }).locator('.columnChip', { hasText: 'city' }).click();
    const horizontal = await resultLabels();
    assert.deepEqual(horizontal, ['name', 'id', 'region']);
    assert.deepEqual(await mergeAndReadHeader(join(dir, 'horizontal.csv')), horizontal);

    // Renaming instead of skipping: each later file's name joins under a new name; the join
    // column (id, chosen when the files came in) is written once.
    await page.getByText('Rename duplicate columns').click();
    const renamed = await resultLabels();
    assert.deepEqual(renamed, ['name', 'id', 'name_2', 'name_3', 'region', 'name_4']);
    assert.deepEqual(await mergeAndReadHeader(join(dir, 'renamed.csv')), renamed);
  });

  test('each dropped file shows "Reading…" at once and is listed as soon as its own probe answers', async () => {
    await open();
    const { path } = makeInputs();
    // The probe of feb.csv waits until the test lets it through.
    const release = await holdProbeOf('feb.csv');
    await drop([path('jan.csv'), path('feb.csv'), path('broken.xlsx')]);
    const reading = page.getByTestId('reading-row');
    await eventually(async () => (await rows().count()) === 1);
    assert.deepEqual(await rowTexts(), ['CSVjan.csv · 2 rows · 2 colsHeader']);
    assert.deepEqual(await reading.allTextContents(), ['…feb.csv · Reading…', '…broken.xlsx · Reading…']);
    release();
    await eventually(async () => (await reading.count()) === 0);
    assert.equal(await rows().count(), 3);
    assert.match((await rowTexts())[2], /^\?broken\.xlsx — /);
  });

  test('a file removed while it is read is never listed, even once its probe answers', async () => {
    await open();
    const { path } = makeInputs();
    const release = await holdProbeOf('feb.csv');
    // feb.csv is read first and held; jan.csv waits behind it, so jan listed means feb answered.
    await drop([path('feb.csv'), path('jan.csv')]);
    const reading = page.getByTestId('reading-row');
    await eventually(async () => (await reading.count()) === 2);
    await reading.filter({ hasText: 'feb.csv' }).getByRole('button', { name: 'Remove file' }).click();
    assert.deepEqual(await reading.allTextContents(), ['…jan.csv · Reading…']);
    const febAnswered = page.waitForResponse((response) => response.url().endsWith('/invoke/parse_file') && response.request().postData().includes('feb.csv'));
    release();
    await febAnswered;
    await eventually(async () => (await reading.count()) === 0 && (await rows().count()) === 1);
    assert.deepEqual(await rowTexts(), ['CSVjan.csv · 2 rows · 2 colsHeader']);
  });
});
