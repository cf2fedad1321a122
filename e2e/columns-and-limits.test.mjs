// What the analysis panel shows as included is what Merge & Save writes, and the XLSX sheet limit
// is said before the click and refused before any file exists; against the dev bridge and the
// real core, in Chromium.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { eventually, pageSession } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });

function inputs(files) {
  const dir = join(session.home.root, 'in');
  mkdirSync(dir, { recursive: true });
  return Object.entries(files).map(([name, text]) => {
    const path = join(dir, name);
    writeFileSync(path, text);
    return path;
  });
}

async function drop(paths, countLine) {
  await session.bridge.post('/test/drag-drop', { type: 'drop', paths });
  await session.page.getByText(countLine).waitFor();
}

const chips = (group) => session.page.getByRole('group', { name: group, exact: true }).locator('.columnChip');
const resultColumns = () => session.page.getByTestId('result-column').allTextContents();

async function mergeToCsv(name) {
  const { page, bridge } = session;
  await page.getByRole('radio', { name: 'CSV', exact: true }).click();
  const out = join(session.home.root, name);
  await bridge.post('/test/dialog', { save: [{ ok: out }] });
  await page.getByRole('button', { name: 'Merge & Save' }).first().click();
  await page.getByText('File saved').waitFor();
  await eventually(async () => !(await page.getByRole('button', { name: /Merging/ }).count()));
  return readFileSync(out, 'utf8').split('\n');
}

describe('columns as written', () => {
  test('three months: chips, "Result columns" and the written file agree in every case', async () => {
    await session.open();
    const { page } = session;
    // March has no Region; February adds Discount, March adds Notes.
    await drop(
      inputs({
        'jan.csv': 'Date,Region,Sales Rep,Amount\n01-05,North,Ann,10\n',
        'feb.csv': 'Date,Region,Sales Rep,Amount,Discount\n02-07,South,Bo,20,5%\n',
        'mar.csv': 'Date,Sales Rep,Amount,Notes\n03-09,Cy,30,late\n',
      }),
      '3 files · 3 rows',
    );
    const matched = ['Date', 'Region', 'Sales Rep', 'Amount'];
    // Every matched chip shows as included (none as excluded).
    assert.deepEqual(await chips('Matched columns').allTextContents(), matched);
    assert.equal(await chips('Matched columns').and(page.locator('.is-excludedVertical')).count(), 0);

    const steps = [
      ['at first every unmatched column is chosen', null, ['✓ Discount', '✓ Notes'], [...matched, 'Discount', 'Notes']],
      ['None', 'None', ['Discount', 'Notes'], matched],
      ['one chosen', 'Discount', ['✓ Discount', 'Notes'], [...matched, 'Discount']],
      ['All', 'All', ['✓ Discount', '✓ Notes'], [...matched, 'Discount', 'Notes']],
    ];
    for (const [label, click, unmatchedChips, expected] of steps) {
      if (click) await page.getByRole('button', { name: click, exact: true }).click();
      assert.deepEqual(await chips('Unmatched columns').allTextContents(), unmatchedChips, label);
      assert.deepEqual(await resultColumns(), expected, label);
      const lines = await mergeToCsv(`${label.replace(/\W+/g, '-')}.csv`);
      assert.equal(lines[0], expected.join(','), label);
      // March's row has Region empty, wherever Region stands.
      assert.equal(lines[3].split(',')[expected.indexOf('Region')], '', label);
    }
  });
});

describe('the XLSX sheet limit', () => {
  test('is said next to the format choice with the numbers, and the merge is refused before any file exists', async () => {
    await session.open();
    const { page } = session;
    const rows = 'k,v\n'.repeat(600000);
    await drop(inputs({ 'a.csv': `Key,Value\n${rows}`, 'b.csv': `Key,Value\n${rows}` }), /2 files · 1,200,000 rows/);
    const warning = page.getByRole('status').filter({ hasText: 'an XLSX sheet holds' });
    assert.equal(await warning.count(), 0, 'CSV is preselected: no warning');
    await page.getByRole('radio', { name: 'XLSX', exact: true }).click();
    assert.equal(
      await warning.textContent(),
      'The files hold 1,200,000 rows: with the header, more than the 1,048,576 rows an XLSX sheet holds. Save as CSV, or choose "Continue on new sheets".',
    );
    await page.getByRole('checkbox', { name: 'Continue on new sheets' }).click();
    await warning.filter({ hasText: 'continue on further sheets' }).waitFor();
    await page.getByRole('checkbox', { name: 'Continue on new sheets' }).click();

    const out = join(session.home.root, 'big.xlsx');
    await session.bridge.post('/test/dialog', { save: [{ ok: out }] });
    await page.getByRole('button', { name: 'Merge & Save' }).first().click();
    await page.getByText('Something went wrong').waitFor({ timeout: 60000 });
    assert.match(await page.locator('.errorBanner').textContent(), /Cell write error: the result has at least 1,200,001 rows with the header/);
    assert.equal(existsSync(out), false);
  });
});
