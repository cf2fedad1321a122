// The exact preview on the Merge tab against the dev bridge and the real core, in Chromium: the
// table shows what Merge & Save then writes, and follows the merge options.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { eventually, pageSession } from './harness.mjs';

// One browser for the file; a fresh home per test, and its bridge and page once opened.
const session = pageSession({ before, after, beforeEach, afterEach });
let home;
let bridge;
let page;
beforeEach(() => {
  home = session.home;
});

async function open() {
  await session.open();
  ({ bridge, page } = session);
}

function csv(name, lines) {
  const dir = join(home.root, 'in');
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  writeFileSync(path, lines.join('\n') + '\n');
  return path;
}

const tableRows = () =>
  page.getByRole('region', { name: 'Preview' }).locator('tr').evaluateAll((rows) => rows.map((row) => Array.from(row.children, (cell) => cell.textContent)));

test('the preview shows the first rows of the file Merge & Save writes, and follows the options', async () => {
  const big = ['id,name', ...Array.from({ length: 250 }, (_, i) => `${i},n${i}`)];
  const paths = [csv('big.csv', big), csv('small.csv', ['id,name,region', '900,Cy,North', '901,,South'])];
  await open();
  await bridge.post('/test/drag-drop', { type: 'drop', paths });
  await page.getByText('2 files · 252 rows').waitFor();

  await page.getByRole('button', { name: 'Preview', exact: true }).click();
  await page.getByText('252 rows · first 100 shown').waitFor();
  const shown = await tableRows();
  assert.equal(shown.length, 101);
  assert.deepEqual(shown.slice(0, 3), [['id', 'name', 'region'], ['0', 'n0', ''], ['1', 'n1', '']]);

  const output = join(home.root, 'merged.csv');
  await bridge.post('/test/dialog', { save: [{ ok: output }] });
  await page.getByRole('button', { name: 'Merge & Save' }).click();
  await page.getByText('File saved').waitFor();
  const written = readFileSync(output, 'utf8').split('\n').slice(0, 101).map((line) => line.split(','));
  assert.deepEqual(shown, written);

  // Dropping the unmatched column reloads the open table.
  await page.getByRole('checkbox', { name: 'Keep unmatched columns' }).click();
  await eventually(async () => (await tableRows())[0]?.join() === 'id,name');
});
