// A long merge followed and stopped from the page, against the dev bridge and the real core in
// Chromium: the progress bar moves through the stages while the merge runs, and "Cancel" stops it,
// leaving the earlier file at the output path as it was and nothing else. The bridge slows the
// merges down (/test/slow-merges), so that the page's turn never depends on how fast this machine
// merges.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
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

const ROWS = 300_000;

// Two inputs of several pieces each.
function bigInputs() {
  const dir = join(home.root, 'in');
  mkdirSync(dir, { recursive: true });
  return ['north.csv', 'south.csv'].map((name, f) => {
    const lines = ['id,name,city'];
    for (let i = 0; i < ROWS; i++) lines.push(`${f}-${i},name ${i},city ${i % 97}`);
    const path = join(dir, name);
    writeFileSync(path, lines.join('\n') + '\n');
    return path;
  });
}

async function openWith(paths) {
  await open();
  await bridge.post('/test/drag-drop', { type: 'drop', paths });
  await page.getByText(`2 files · ${(2 * ROWS).toLocaleString()} rows`).waitFor({ timeout: 60_000 });
}

function outputFolder() {
  const dir = join(home.root, 'out');
  mkdirSync(dir, { recursive: true });
  return dir;
}

test('the progress bar follows a long merge through its stages', async () => {
  await openWith(bigInputs());
  await page.getByRole('radio', { name: 'XLSX' }).click();
  const output = join(outputFolder(), 'merged.xlsx');
  await bridge.post('/test/dialog', { save: [{ ok: output }] });
  // About a second more of writing, over several of the page's questions.
  await bridge.post('/test/slow-merges', { pauseMs: 1, stage: 'writing' });
  await page.getByRole('button', { name: 'Merge & Save' }).click();

  const bar = page.getByRole('progressbar', { name: 'Merge progress' });
  await bar.waitFor();
  const seen = [];
  while (await bar.isVisible()) {
    // The bar can go between isVisible and evaluate; without a short timeout evaluate would wait
    // 30 s for it to come back, long after the "File saved" toast is gone.
    const shown = await bar
      .evaluate((e) => [e.getAttribute('aria-valuetext'), Number(e.getAttribute('aria-valuenow'))], undefined, { timeout: 250 })
      .catch(() => null);
    if (shown !== null && (seen.length === 0 || seen.at(-1)[0] !== shown[0])) seen.push(shown);
    await page.waitForTimeout(20);
  }
  await page.getByText('File saved').waitFor();

  const texts = seen.map(([text]) => text);
  const stageOf = (text) => text.split(' ')[0];
  const order = ['Starting…', 'Reading', 'Merging', 'Writing', 'Finishing…'];
  const stages = texts.map(stageOf).filter((stage, i, all) => i === 0 || all[i - 1] !== stage);
  assert.deepEqual(stages, [...stages].sort((a, b) => order.indexOf(a) - order.indexOf(b)), `stages in order: ${texts.join(' | ')}`);
  assert.ok(texts.some((text) => /^Writing [\d,]+ of 600,000 rows$/.test(text)), `a writing stage: ${texts.join(' | ')}`);
  assert.ok(
    texts.every((text) => !text.startsWith('Reading') || /^Reading (north|south)\.csv \([12] of 2\)$/.test(text)),
    texts.join(' | '),
  );
  const shares = seen.map(([, percent]) => percent);
  assert.deepEqual(shares, [...shares].sort((a, b) => a - b), 'the bar never goes back');
  assert.equal(await page.getByRole('button', { name: 'Merge & Save' }).isEnabled(), true);
});

test('Cancel stops the merge, keeps the earlier file and shows a notice, not an error', async () => {
  await openWith(bigInputs());
  const folder = outputFolder();
  const output = join(folder, 'merged.csv');
  writeFileSync(output, 'the earlier result\n');
  await bridge.post('/test/dialog', { save: [{ ok: output }] });
  // The merge waits after its first written rows until it is cancelled.
  await bridge.post('/test/slow-merges', { pauseMs: 120_000, stage: 'writing' });
  await page.getByRole('button', { name: 'Merge & Save' }).click();

  const bar = page.getByRole('progressbar', { name: 'Merge progress' });
  await bar.waitFor();
  // Held after its first rows: the earlier file is about to be replaced when the cancel comes.
  await eventually(async () => /^Writing /.test((await bar.getAttribute('aria-valuetext')) ?? ''), 30_000);
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await page.getByRole('status').filter({ hasText: 'Merge cancelled' }).waitFor();

  assert.equal(await bar.count(), 0);
  assert.equal(await page.getByText('Something went wrong').count(), 0);
  assert.equal(await page.getByText('File saved').count(), 0);
  assert.equal(readFileSync(output, 'utf8'), 'the earlier result\n');
  assert.deepEqual(readdirSync(folder), ['merged.csv']);
  const calls = await bridge.get('/test/calls');
  const jobId = calls.find((call) => call.name === 'merge_and_export').args.jobId;
  assert.ok(calls.some((call) => call.name === 'cancel_merge' && call.args.jobId === jobId));

  // The next merge runs as usual and clears the notice.
  await bridge.post('/test/slow-merges', { pauseMs: 0 });
  await bridge.post('/test/dialog', { save: [{ ok: output }] });
  await page.getByRole('button', { name: 'Merge & Save' }).click();
  await page.getByText('File saved').waitFor({ timeout: 60_000 });
  assert.equal(await page.getByText('Merge cancelled').count(), 0);
  assert.equal(readFileSync(output, 'utf8').split('\n').length, 2 * ROWS + 2);
});
