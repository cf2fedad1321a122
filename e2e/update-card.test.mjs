// The Settings tab's Update card in Chromium against the dev bridge, whose updater and process
// services are scripted stand-ins (POST /test/updater).
import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { eventually, pageSession } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
let bridge;
let page;
// Errors the page wrote to its console, this test.
let logged;
beforeEach(() => {
  logged = [];
});

// Opens the page on the settings view with the updater's answers staged.
async function openSettings(updater) {
  await session.open({
    viewport: { width: 1600, height: 600 },
    prepare: (stage) => stage.post('/test/updater', updater),
    onPage: (opened) =>
      opened.on('console', (message) => {
        if (message.type() === 'error') logged.push(message.text());
      }),
  });
  ({ bridge, page } = session);
  await page.getByRole('button', { name: 'Settings' }).click();
  return page.getByRole('region', { name: 'Update' });
}

const callNames = async () => (await bridge.get('/test/calls')).map((call) => call.name);

test('no newer version: checking, then up to date', async () => {
  const card = await openSettings({ check: [{ ok: null }] });
  await card.getByRole('button', { name: 'Check for updates' }).click();
  await card.getByText("You're up to date").waitFor();
  assert.equal(await card.getByRole('button').count(), 0);
});

test('a download of 2,000,000 bytes in pieces of 500,000 shows every quarter, then relaunches', async () => {
  const piece = { event: 'Progress', data: { chunkLength: 500000 } };
  const card = await openSettings({
    check: [{ ok: { version: '0.1.4' } }, { ok: { version: '0.1.4' } }],
    install: [
      {
        events: [{ event: 'Started', data: { contentLength: 2000000 } }, piece, piece, piece, piece, { event: 'Finished' }],
      },
    ],
  });
  await card.getByRole('button', { name: 'Check for updates' }).click();
  await card.getByText('Version 0.1.4 is available').waitFor();
  await card.getByRole('button', { name: 'Download and install' }).click();
  await eventually(async () => (await callNames()).includes('process.relaunch'));
  const calls = await bridge.get('/test/calls');
  assert.deepEqual(
    calls.filter((call) => call.name.startsWith('updater.') || call.name.startsWith('process.')),
    [
      // The card first asks whether the system's package manager installed the program.
      { name: 'updater.system_install', args: {} },
      { name: 'updater.check', args: {} },
      { name: 'updater.check', args: {} },
      { name: 'updater.download_and_install', args: { version: '0.1.4' } },
      { name: 'process.relaunch', args: {} },
    ],
  );
  await card.getByText('Downloading update... 100%').waitFor();
  assert.equal(await card.getByRole('progressbar').getAttribute('aria-valuenow'), '100');
});

test('an unreachable feed shows the failure, logs it, and offers the check again', async () => {
  const card = await openSettings({ check: [{ error: 'could not fetch https://127.0.0.1:1/colvane/latest.json: Connection refused' }] });
  await card.getByRole('button', { name: 'Check for updates' }).click();
  await card.getByText('Update check failed').waitFor();
  await card.getByText('could not fetch https://127.0.0.1:1/colvane/latest.json: Connection refused').waitFor();
  assert.equal(await card.getByText("You're up to date").count(), 0);
  assert.equal(await card.getByRole('button', { name: 'Check for updates' }).count(), 1);
  assert.ok(logged.some((line) => line.startsWith('Update check failed:')), logged.join('\n'));
});

test('a package that fails verification shows "Update failed" and never relaunches', async () => {
  const card = await openSettings({
    check: [{ ok: { version: '0.1.4' } }, { ok: { version: '0.1.4' } }],
    install: [
      {
        events: [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 10 } }],
        answer: { error: "the update's signature does not verify" },
      },
    ],
  });
  await card.getByRole('button', { name: 'Check for updates' }).click();
  await card.getByRole('button', { name: 'Download and install' }).click();
  await card.getByText('Update failed').waitFor();
  await card.getByText("the update's signature does not verify").waitFor();
  assert.ok(!(await callNames()).includes('process.relaunch'));
  assert.ok(logged.some((line) => line.startsWith('Update download/install failed:')), logged.join('\n'));
});

test('leaving the settings view while an update is available starts the card afresh', async () => {
  const card = await openSettings({ check: [{ ok: { version: '0.1.4' } }] });
  await card.getByRole('button', { name: 'Check for updates' }).click();
  await card.getByText('Version 0.1.4 is available').waitFor();
  await page.getByRole('tab', { name: 'Merge' }).click();
  await page.getByRole('button', { name: 'Settings' }).click();
  await card.getByRole('button', { name: 'Check for updates' }).waitFor();
  assert.equal(await card.getByText('Version 0.1.4 is available').count(), 0);
});
