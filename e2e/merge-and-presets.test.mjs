// Merge & Save, presets saved from the Merge tab, and the Apply tab, against the dev bridge and
// the real core, in Chromium.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { eventually, pageSession } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
let bridge;
let page;

async function open() {
  await session.open({ viewport: { width: 1600, height: 900 } });
  ({ bridge, page } = session);
}

// Input files in the test's own folder: CSV text as given, XLSX through openpyxl.
function inputs(folder, files) {
  const dir = join(session.home.root, folder);
  mkdirSync(dir, { recursive: true });
  const paths = [];
  for (const [name, rows] of Object.entries(files)) {
    const path = join(dir, name);
    if (name.endsWith('.xlsx')) {
      const script = 'import json,sys,openpyxl\nwb=openpyxl.Workbook();ws=wb.active\nfor r in json.loads(sys.argv[2]): ws.append(r)\nwb.save(sys.argv[1])';
      execFileSync('/usr/bin/python3', ['-c', script, path, JSON.stringify(rows)]);
    } else {
      writeFileSync(path, rows.map((row) => row.join(',')).join('\n') + '\n');
    }
    paths.push(path);
  }
  return paths;
}

const JAN = { 'jan.csv': [['id', 'name'], ['1', 'Ann'], ['2', 'Bob']] };
const FEB = { 'feb.csv': [['id', 'name', 'region'], ['3', 'Cy', 'North']] };
const MAR = { 'mar.xlsx': [['id', 'name', 'city'], ['4', 'Di', 'Oslo']] };

async function drop(paths, countLine) {
  await bridge.post('/test/drag-drop', { type: 'drop', paths });
  await page.getByText(countLine).waitFor();
}

const saveAs = (path) => bridge.post('/test/dialog', { save: path === null ? [] : [{ ok: path }] });
const mergeButton = () => page.getByRole('button', { name: 'Merge & Save' }).first();

async function mergeTo(path) {
  await saveAs(path);
  await mergeButton().click();
  await page.getByText('File saved').waitFor();
  await eventually(async () => !(await page.getByRole('button', { name: /Merging/ }).count()));
}

async function format(label) {
  await page.getByRole('radio', { name: label, exact: true }).click();
}

// The rows of a written file, read with the program's own reader for XLSX.
async function readRows(path) {
  if (path.endsWith('.xlsx')) {
    const meta = (await bridge.post('/invoke/parse_file', { path })).ok;
    return [meta.columns, ...meta.previewRows.map((row) => row.map((cell) => cell ?? ''))];
  }
  const separator = path.endsWith('.tsv') ? '\t' : ',';
  return readFileSync(path, 'utf8').replace(/\n$/, '').split('\n').map((line) => line.split(separator));
}

// Writes the listed files in each format and reads every output back; the header is what the
// "Result columns" section shows.
async function mergeInEachFormat(stem, expected) {
  assert.deepEqual(await page.getByTestId('result-column').allTextContents(), expected[0]);
  for (const [label, ext] of [['CSV', 'csv'], ['TSV', 'tsv'], ['TXT', 'txt'], ['XLSX', 'xlsx']]) {
    await format(label);
    const out = join(session.home.root, `${stem}.${ext}`);
    await mergeTo(out);
    assert.deepEqual(await readRows(out), expected, ext);
  }
}

describe('Merge & Save', () => {
  test('vertical merge of two CSV files and an XLSX file, in each format', async () => {
    await open();
    const paths = inputs('in', { ...JAN, ...FEB, ...MAR });
    await drop(paths, '3 files · 4 rows');
    // The first file is CSV, so CSV is preselected.
    assert.equal(await page.getByRole('radio', { name: 'CSV', exact: true }).getAttribute('aria-checked'), 'true');
    const expected = [
      ['id', 'name', 'region', 'city'],
      ['1', 'Ann', '', ''],
      ['2', 'Bob', '', ''],
      ['3', 'Cy', 'North', ''],
      ['4', 'Di', '', 'Oslo'],
    ];
    await mergeInEachFormat('vertical', expected);
    const calls = (await bridge.get('/test/calls')).filter((c) => c.name === 'dialog.save');
    // The save dialog proposes the merged file beside the first input.
    assert.deepEqual(calls.at(-1).args, {
      defaultPath: join(dirname(paths[0]), 'merged.xlsx'),
      filters: [{ name: 'XLSX', extensions: ['xlsx'] }],
    });
  });

  test('horizontal left join in each format', async () => {
    await open();
    const paths = inputs('in', {
      'people.csv': [['id', 'name'], ['1', 'Ann'], ['2', 'Bob']],
      'cities.csv': [['city', 'id', 'name'], ['Oslo', '2', 'B.'], ['Rome', '3', 'C.']],
      'ages.xlsx': [['id', 'age'], ['1', '30']],
    });
    await drop(paths, '3 files · 5 rows');
    await page.getByRole('radio', { name: 'Horizontally' }).click();
    assert.equal(
      await page.getByText(/^Left join:/).textContent(),
      'Left join: all rows from file 1 are kept. Matching values from other files are added.',
    );
    const expected = [
      ['id', 'name', 'city', 'age'],
      ['1', 'Ann', '', '30'],
      ['2', 'Bob', 'Oslo', ''],
    ];
    await mergeInEachFormat('joined', expected);
  });

  test('a missing output folder shows the program message and writes nothing', async () => {
    await open();
    await drop(inputs('in', { ...JAN, ...FEB }), '2 files · 3 rows');
    const out = join(session.home.root, 'missing', 'merged.csv');
    await saveAs(out);
    await mergeButton().click();
    const banner = page.getByRole('alert').filter({ hasText: 'Something went wrong' });
    await banner.waitFor();
    const text = await banner.textContent();
    assert.match(text, /^Something went wrong.*\(os error 2\)$/);
    assert.equal(existsSync(join(session.home.root, 'missing')), false);
    assert.equal(await mergeButton().isEnabled(), true);
  });

  test('a cancelled dialog does nothing', async () => {
    await open();
    await drop(inputs('in', { ...JAN, ...FEB }), '2 files · 3 rows');
    await saveAs(null);
    await mergeButton().click();
    await eventually(async () => (await bridge.get('/test/calls')).some((c) => c.name === 'dialog.save'));
    await eventually(() => mergeButton().isEnabled());
    assert.equal((await bridge.get('/test/calls')).some((c) => c.name === 'merge_and_export'), false);
    assert.equal(await page.getByText('File saved').count(), 0);
    assert.equal(await page.getByText('Something went wrong').count(), 0);
  });
});

async function savePreset(name) {
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.getByRole('textbox', { name: 'Settings name' }).fill(name);
  await page.keyboard.press('Enter');
  await page.getByText(`Saved as ${name}`).waitFor();
}

const presetFile = (name) => JSON.parse(readFileSync(join(session.home.presetsDir, `${name}.json`), 'utf8'));

describe('presets', () => {
  test('a preset saved on the Merge tab is stored as its document', async () => {
    await open();
    await drop(inputs('in', { ...JAN, ...FEB }), '2 files · 3 rows');
    await format('TSV');
    await savePreset('Monthly');
    const doc = presetFile('Monthly');
    assert.deepEqual({ ...doc, savedAt: typeof doc.savedAt }, {
      direction: 'vertical',
      // Marks a preset whose quick run writes the columns the Merge tab shows.
      exactColumns: true,
      fileColumns: [],
      fileOrder: ['jan.csv', 'feb.csv'],
      format: 'tsv',
      joinColumns: [],
      joinMatchedOnly: false,
      keepUnmatched: true,
      matchedColumnOrder: ['id', 'name'],
      name: 'Monthly',
      renameDuplicates: false,
      savedAt: 'string',
      skipDuplicateColumns: true,
    });
  });

  test('a preset that cannot be stored says why and is not listed', async () => {
    await open();
    await drop(inputs('in', { ...JAN, ...FEB }), '2 files · 3 rows');
    const name = 'x'.repeat(260);
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByRole('textbox', { name: 'Settings name' }).fill(name);
    await page.keyboard.press('Enter');
    await page.getByText('File name too long (os error 36)').waitFor();
    await page.getByRole('tab', { name: 'Apply' }).click();
    await page.getByText('No saved settings yet.').waitFor();
  });

  test('after a restart, a quick run on next month\'s files, listed in another order, keeps their unmatched columns', async () => {
    await open();
    await drop(inputs('jan', { ...JAN, ...FEB }), '2 files · 3 rows');
    await savePreset('Monthly');
    // The application starts again: the preset comes back from its file.
    await page.close();
    await bridge.stop();
    await open();
    // Next month: the same shapes under the same names, listed the other way round.
    const next = inputs('feb', {
      'feb.csv': [['id', 'name', 'region'], ['7', 'Gus', 'South']],
      'jan.csv': [['id', 'name'], ['5', 'Eve']],
    });
    await drop(next, '2 files · 2 rows');
    await page.getByRole('tab', { name: 'Apply' }).click();
    await page.getByRole('combobox', { name: 'Format' }).selectOption('csv');
    const out = join(session.home.root, 'quick.csv');
    await saveAs(out);
    await page.getByRole('button', { name: 'Merge & Save' }).click();
    await page.getByText('File saved').waitFor();
    assert.deepEqual(await readRows(out), [
      ['id', 'name', 'region'],
      ['5', 'Eve', ''],
      ['7', 'Gus', 'South'],
    ]);
  });

  test('Edit loads a vertical preset back with its exclusions, or refuses files that do not fit', async () => {
    await open();
    await drop(inputs('in', { 'a.csv': [['id', 'name', 'note'], ['1', 'A', 'x']], 'b.csv': [['id', 'name'], ['2', 'B']] }), '2 files · 2 rows');
    await page.locator('[title="Click to exclude · drag to reorder"]', { hasText: 'note' }).click();
    await savePreset('NoNote');
    assert.deepEqual(presetFile('NoNote').matchedColumnOrder, ['id', 'name']);
    // Include note again, then let Edit bring the exclusion back.
    await page.locator('[title="Click to include · drag to reorder"]', { hasText: 'note' }).click();
    await page.getByRole('tab', { name: 'Apply' }).click();
    await page.getByRole('button', { name: 'Edit', exact: true }).click();
    await page.getByRole('radio', { name: 'Vertically' }).waitFor();
    const out = join(session.home.root, 'edited.csv');
    await mergeTo(out);
    assert.deepEqual((await readRows(out))[0], ['id', 'name']);

    // A horizontal preset saved for two files is refused once only one is listed.
    await page.getByRole('radio', { name: 'Horizontally' }).click();
    await savePreset('Pair');
    await page.getByRole('button', { name: 'Remove file' }).first().click();
    await page.getByRole('tab', { name: 'Apply' }).click();
    const card = page.getByRole('article', { name: 'Pair' });
    await card.getByRole('button', { name: 'Edit', exact: true }).click();
    await card.getByText('Selected files do not match saved settings').waitFor();
  });

  test('search, delete, and documents the page cannot read', async () => {
    mkdirSync(session.home.presetsDir, { recursive: true });
    const doc = (name, format) => ({
      name, direction: 'vertical', format, keepUnmatched: true, renameDuplicates: false,
      skipDuplicateColumns: true, matchedColumnOrder: [],
    });
    writeFileSync(join(session.home.presetsDir, 'Monthly.json'), JSON.stringify(doc('Monthly', 'xlsx')));
    writeFileSync(join(session.home.presetsDir, 'Weekly.json'), JSON.stringify(doc('Weekly', 'csv')));
    writeFileSync(join(session.home.presetsDir, 'Old.json'), JSON.stringify({ name: 'Old', direction: 'vertical' }));
    await open();
    await page.getByRole('tab', { name: 'Apply' }).click();
    await page.getByRole('article').first().waitFor();
    // The labels read in one step: the list may change between finding the cards and reading them.
    const cards = () => page.getByRole('article').evaluateAll((all) => all.map((c) => c.getAttribute('aria-label')));
    assert.deepEqual((await cards()).sort(), ['Monthly', 'Weekly']);
    await page.getByRole('textbox', { name: 'Search settings' }).fill('MON');
    await eventually(async () => (await cards()).length === 1);
    assert.deepEqual(await cards(), ['Monthly']);
    await page.getByRole('textbox', { name: 'Search settings' }).fill('');
    const weekly = page.getByRole('article', { name: 'Weekly' });
    await weekly.getByText('Weekly').click();
    await weekly.getByRole('button', { name: 'Delete' }).click();
    await eventually(() => !existsSync(join(session.home.presetsDir, 'Weekly.json')));
    assert.deepEqual(readdirSync(session.home.presetsDir).sort(), ['Monthly.json', 'Old.json']);
    await eventually(async () => (await cards()).length === 1);
    assert.deepEqual(await cards(), ['Monthly']);
  });
});
