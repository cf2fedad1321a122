// Messy real files, as a new user meets them: one column spelled three ways, a pipe-separated TXT
// that needs its delimiter chosen, a workbook whose every sheet is a month, a header far down;
// then a preset made from this runs next month on new files in one step. Against the dev bridge
// and the real core, in Chromium.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { dragOnto, eventually, pageSession } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
let home;
let bridge;
let page;

async function open() {
  home = session.home;
  await session.open();
  ({ bridge, page } = session);
}

// A workbook with one sheet per month, each holding the two rows given for it.
function monthBook(path, months) {
  const script = [
    'import sys,json,openpyxl',
    'wb=openpyxl.Workbook();wb.remove(wb.active)',
    'for name,rows in json.loads(sys.argv[2]):',
    '  ws=wb.create_sheet(name);ws.append(["Customer ID","Total"])',
    '  for r in rows: ws.append(r)',
    'wb.save(sys.argv[1])',
  ].join('\n');
  execFileSync('/usr/bin/python3', ['-c', script, path, JSON.stringify(months)]);
}

// One month's exports: the ID column spelled three ways, the TXT pipe-separated with a header
// whose commas tie with its pipes (so that detection alone splits it at the commas), and the
// month workbook.
function month(name, n, sheets) {
  const dir = join(home.root, name);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'a.csv'), `Customer ID,Total\n${n}1,10\n`);
  writeFileSync(join(dir, 'b.csv'), `customer_id,Total\n${n}2,20\n`);
  writeFileSync(join(dir, 'c.txt'), `CustomerID|Total|Ship to (name, city, zip)\n${n}3|30|Ann, Oslo, 0150\n`);
  monthBook(
    join(dir, 'months.xlsx'),
    sheets.map((sheet, i) => [sheet, [[`${n}${sheet}1`, String(i)], [`${n}${sheet}2`, String(i)]]]),
  );
  return ['a.csv', 'b.csv', 'c.txt', 'months.xlsx'].map((file) => join(dir, file));
}

const row = (name) => page.getByTestId('file-row').filter({ hasText: name });
const resultColumns = () => page.getByTestId('result-column').allTextContents();
// An unmatched column's chip and its actions; a chosen column's chip reads "✓ name".
const chipName = (column) => new RegExp(`^(✓ )?${column}$`);
const unmatched = (column) => page.locator('.columnAnalysis-unmatched').filter({ has: page.getByRole('button', { name: chipName(column) }) });
const same = async (expected) => eventually(async () => JSON.stringify(await resultColumns()) === JSON.stringify(expected));

const SHIP = 'Ship to (name, city, zip)';
// The written rows of one month, in list order: the three exports, then the month sheets.
function expectedLines(n, sheets) {
  return [
    `Customer ID,Total,"${SHIP}",Source file`,
    `${n}1,10,,a.csv`,
    `${n}2,20,,b.csv`,
    `${n}3,30,"Ann, Oslo, 0150",c.txt`,
    ...sheets.flatMap((sheet, i) => [1, 2].map((k) => `${n}${sheet}${k},${i},,months.xlsx (${sheet})`)),
  ];
}
const lines = (path) => readFileSync(path, 'utf8').replace(/\n$/, '').split('\n');

test('three spellings of one column, a pipe TXT and a month workbook merge; a preset runs next month in one step', async () => {
  await open();
  const [a, b, c, book] = month('march', 'M', ['Jan', 'Feb', 'Mar']);
  await bridge.post('/test/drag-drop', { type: 'drop', paths: [a, b, c, book] });
  await page.getByText('4 files').waitFor();

  // The TXT's header ties commas and pipes: detected as commas it makes nonsense columns; the
  // Pipe choice reads it again.
  await row('c.txt').getByRole('combobox', { name: 'Delimiter' }).selectOption({ label: 'Pipe' });
  await unmatched('CustomerID').waitFor();

  // Every sheet of the workbook as its own row.
  await row('months.xlsx').getByRole('button', { name: 'Add the other sheets' }).click();
  await page.getByText('6 files').waitFor();

  // A suggestion, accepted with one click: the merged columns are one.
  await unmatched('customer_id').getByRole('button', { name: 'Same as Customer ID?' }).click();
  const mapped = page.getByRole('list', { name: 'Mapped columns' });
  await mapped.getByText('customer_id → Customer ID').waitFor();
  assert.equal(await unmatched('customer_id').count(), 0);

  // The other spelling dragged onto the matched chip, then undone, then mapped again.
  await dragOnto(page, unmatched('CustomerID').getByRole('button', { name: chipName('CustomerID') }), page.locator('[data-matched-column="Customer ID"]'));
  await mapped.getByText('CustomerID → Customer ID').waitFor();
  await page.getByRole('button', { name: 'Undo CustomerID → Customer ID' }).click();
  await unmatched('CustomerID').waitFor();
  await unmatched('CustomerID').getByRole('button', { name: 'Same as Customer ID?' }).click();
  await mapped.getByText('CustomerID → Customer ID').waitFor();

  await page.getByRole('checkbox', { name: 'Add source file column' }).click();
  await same(['Customer ID', 'Total', SHIP, 'Source file']);
  await page.getByRole('radio', { name: 'CSV', exact: true }).click();
  const out = join(home.root, 'march.csv');
  await bridge.post('/test/dialog', { save: [{ ok: out }] });
  await page.getByRole('button', { name: 'Merge & Save' }).first().click();
  await page.getByText('File saved').waitFor();
  assert.deepEqual(lines(out), expectedLines('M', ['Jan', 'Feb', 'Mar']));

  // The preset keeps the mappings, the delimiter and the sheets.
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.getByRole('textbox', { name: 'Settings name' }).fill('Monthly');
  await page.keyboard.press('Enter');
  await page.getByText('Saved as Monthly').waitFor();
  const stored = JSON.parse(readFileSync(join(home.presetsDir, 'Monthly.json'), 'utf8'));
  assert.deepEqual(stored.fileSettings, [
    { columnMap: { customer_id: 'Customer ID' }, filename: 'b.csv' },
    { columnMap: { CustomerID: 'Customer ID' }, delimiter: '|', filename: 'c.txt' },
  ]);
  assert.deepEqual(stored.workbookSheets, [{ everySheet: true, filename: 'months.xlsx', sheets: ['Jan', 'Feb', 'Mar'] }]);

  // Next month: new files, the workbook with other months; listed as dropped, then one run.
  await page.getByRole('button', { name: 'Clear all' }).click();
  const next = month('june', 'J', ['Apr', 'May', 'Jun']);
  await bridge.post('/test/drag-drop', { type: 'drop', paths: next });
  await page.getByText('4 files').waitFor();
  await page.getByRole('tab', { name: 'Apply' }).click();
  await page.getByRole('combobox', { name: 'Preset' }).selectOption('Monthly');
  await page.getByRole('combobox', { name: 'Format' }).selectOption('csv');
  const june = join(home.root, 'june.csv');
  await bridge.post('/test/dialog', { save: [{ ok: june }] });
  await page.getByRole('button', { name: 'Merge & Save' }).click();
  const refusal = page.locator('.quickBar-error');
  await eventually(async () => existsSync(june) || (await refusal.count()) > 0, 20000);
  assert.equal(await refusal.count(), 0, await refusal.first().textContent().catch(() => ''));
  assert.deepEqual(lines(june), expectedLines('J', ['Apr', 'May', 'Jun']));
});

test('a header in row 12, chosen with "Other row…" and its number', async () => {
  await open();
  const dir = join(home.root, 'in');
  mkdirSync(dir, { recursive: true });
  const report = join(dir, 'report.csv');
  const title = Array.from({ length: 11 }, (_, i) => `Report line ${i + 1}`).join('\n');
  writeFileSync(report, `${title}\nid,name\n1,Ann\n2,Bob\n`);
  await bridge.post('/test/drag-drop', { type: 'drop', paths: [report] });
  await row('report.csv').getByText('13 rows').waitFor();
  await row('report.csv').getByRole('combobox', { name: 'Header row' }).selectOption({ label: 'Other row…' });
  const field = row('report.csv').getByRole('spinbutton', { name: 'Header row number' });
  await field.fill('12');
  await field.press('Enter');
  await row('report.csv').getByText('2 rows').waitFor();
  await same(['id', 'name']);
  assert.equal(await field.inputValue(), '12');
});
