// Choices made per file in its row (sheet, header row, encoding) and the options that add to the
// written file (source-file column, numbers as numbers), as a new user makes them, against the dev
// bridge and the real core, in Chromium.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { eventually, pageSession } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
let home;
let bridge;
let page;

async function open() {
  home = session.home;
  await session.open();
  ({ bridge, page } = session);
}

function folder() {
  const dir = join(home.root, 'in');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// A workbook whose first sheet is a cover page and whose second holds the data.
function twoSheetBook(path) {
  const script = [
    'import sys,openpyxl',
    'wb=openpyxl.Workbook();cover=wb.active;cover.title="Cover";cover.append(["Sales 2026"])',
    'data=wb.create_sheet("Data")',
    'for r in [["id","name"],["1","Ann"],["2","Bob"]]: data.append(r)',
    'wb.save(sys.argv[1])',
  ].join('\n');
  execFileSync('/usr/bin/python3', ['-c', script, path]);
  return path;
}

async function drop(paths, countLine) {
  await bridge.post('/test/drag-drop', { type: 'drop', paths });
  await page.getByText(countLine).waitFor();
}

const row = (name) => page.getByTestId('file-row').filter({ hasText: name });
const resultColumns = () => page.getByTestId('result-column').allTextContents();

async function mergeTo(path) {
  await bridge.post('/test/dialog', { save: [{ ok: path }] });
  await page.getByRole('button', { name: 'Merge & Save' }).first().click();
  await page.getByText('File saved').waitFor();
  await eventually(async () => !(await page.getByRole('button', { name: /Merging/ }).count()));
}

const csvRows = (path) => readFileSync(path, 'utf8').replace(/\n$/, '').split('\n').map((line) => line.split(','));

// A workbook's second sheet and a CSV with a title line above its header, each chosen in its row;
// then the source-file column, shown in "Result columns" and written; then a preset that keeps it.
test('sheet and header row chosen in the rows; the source file column is shown, written and kept by a preset', async () => {
  await open();
  const dir = folder();
  const book = twoSheetBook(join(dir, 'book.xlsx'));
  const titled = join(dir, 'titled.csv');
  writeFileSync(titled, 'Monthly report\nid,name\n3,Cy\n');
  await drop([book, titled], '2 files · 2 rows');

  await row('book.xlsx').getByRole('combobox', { name: 'Sheet' }).selectOption({ label: 'Data' });
  await row('book.xlsx').getByText('2 rows').waitFor();
  await row('titled.csv').getByRole('combobox', { name: 'Header row' }).selectOption({ index: 1 });
  await row('titled.csv').getByText(/· 1 row( ·|$)/).waitFor();
  await eventually(async () => JSON.stringify(await resultColumns()) === JSON.stringify(['id', 'name']));

  await page.getByRole('checkbox', { name: 'Add source file column' }).click();
  await eventually(async () => JSON.stringify(await resultColumns()) === JSON.stringify(['id', 'name', 'Source file']));
  await page.getByRole('radio', { name: 'CSV', exact: true }).click();
  const out = join(home.root, 'merged.csv');
  await mergeTo(out);
  const expected = [
    ['id', 'name', 'Source file'],
    ['1', 'Ann', 'book.xlsx'],
    ['2', 'Bob', 'book.xlsx'],
    ['3', 'Cy', 'titled.csv'],
  ];
  assert.deepEqual(csvRows(out), expected);

  // The preset keeps the option: its card says so and a quick run writes the column.
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.getByRole('textbox', { name: 'Settings name' }).fill('With source');
  await page.keyboard.press('Enter');
  await page.getByText('Saved as With source').waitFor();
  const stored = JSON.parse(readFileSync(join(home.presetsDir, 'With source.json'), 'utf8'));
  assert.equal(stored.addSourceColumn, true);
  await page.getByRole('checkbox', { name: 'Add source file column' }).click();
  await eventually(async () => JSON.stringify(await resultColumns()) === JSON.stringify(['id', 'name']));

  await page.getByRole('tab', { name: 'Apply' }).click();
  const card = page.getByRole('article', { name: 'With source' });
  await card.getByRole('button', { expanded: false }).click();
  await card.getByText('Add source file column').waitFor();
  await page.getByRole('combobox', { name: 'Format' }).selectOption('csv');
  const quick = join(home.root, 'quick.csv');
  await bridge.post('/test/dialog', { save: [{ ok: quick }] });
  await page.getByRole('button', { name: 'Merge & Save' }).click();
  await page.getByText('File saved').waitFor();
  assert.deepEqual(csvRows(quick), expected);
});

test('a Windows-1252 CSV refused as UTF-8 reads after one choice in its row', async () => {
  await open();
  const dir = folder();
  const modern = join(dir, 'modern.csv');
  writeFileSync(modern, 'name,city\nAnn,Köln\n');
  const old = join(dir, 'old.csv');
  writeFileSync(old, Buffer.from('name,city\nZo\xEB,M\xE1laga \x80\n', 'latin1'));
  // Only the valid file counts.
  await drop([modern, old], '1 file · 1 row');
  await row('old.csv').getByText('UTF-8 decode error', { exact: false }).waitFor();

  await row('old.csv').getByRole('combobox', { name: 'Encoding' }).selectOption({ label: 'Read as Windows-1252' });
  await page.getByText('2 files · 2 rows').waitFor();
  await page.getByRole('radio', { name: 'CSV', exact: true }).click();
  const out = join(home.root, 'merged.csv');
  await mergeTo(out);
  assert.deepEqual(csvRows(out), [
    ['name', 'city'],
    ['Ann', 'Köln'],
    ['Zoë', 'Málaga €'],
  ]);
});

test('"Write numbers as numbers" stores plain numbers as number cells and keeps codes as text', async () => {
  await open();
  const dir = folder();
  const a = join(dir, 'a.csv');
  writeFileSync(a, 'zip,amount\n00123,42\n');
  const b = join(dir, 'b.csv');
  writeFileSync(b, 'zip,amount\n1234567890123456,-3.25\n');
  await drop([a, b], '2 files · 2 rows');
  await page.getByRole('radio', { name: 'XLSX', exact: true }).click();
  await page.getByRole('checkbox', { name: 'Write numbers as numbers' }).click();
  const out = join(home.root, 'merged.xlsx');
  await mergeTo(out);
  const script = 'import json,sys,openpyxl\nws=openpyxl.load_workbook(sys.argv[1]).active\nprint(json.dumps([[c.value,c.data_type] for r in ws.iter_rows() for c in r]))';
  const cells = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, out]).toString());
  assert.deepEqual(cells, [
    ['zip', 's'],
    ['amount', 's'],
    ['00123', 's'],
    [42, 'n'],
    ['1234567890123456', 's'],
    [-3.25, 'n'],
  ]);
});
