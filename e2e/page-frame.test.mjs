// The page frame against the dev bridge and the real core, in Chromium.
import assert from 'node:assert/strict';
import { readFileSync, existsSync, readdirSync } from 'node:fs';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { eventually, pageSession, startBridge } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
let bridge;
let page;

async function open(viewport = { width: 1600, height: 600 }) {
  await session.open({ viewport });
  ({ bridge, page } = session);
  return page;
}

const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));

describe('header and tabs', () => {
  test('title, description and header', async () => {
    await open();
    assert.equal(await page.title(), 'Colvane');
    assert.equal(
      await page.locator('meta[name="description"]').getAttribute('content'),
      'Merge Excel, CSV and TSV files',
    );
    assert.equal(await page.locator('.appHeader-name').textContent(), 'Colvane');
    const box = await page.locator('header').boundingBox();
    assert.equal(box.height, 54);
    assert.equal(await page.getByRole('button', { name: 'Settings' }).getAttribute('data-tooltip'), 'Settings');
  });

  test('settings button and tab buttons', async () => {
    await open();
    const panel = page.getByRole('tabpanel');
    const settings = page.getByRole('button', { name: 'Settings' });
    assert.equal(await panel.getAttribute('aria-label'), 'Merge');

    await page.getByRole('tab', { name: 'Apply' }).click();
    assert.equal(await panel.getAttribute('aria-label'), 'Apply');
    await settings.click();
    assert.equal(await panel.getAttribute('aria-label'), 'Settings');
    assert.equal(await page.locator('[role=tab][aria-selected=true]').count(), 0);
    await settings.click();
    assert.equal(await panel.getAttribute('aria-label'), 'Merge');
    assert.equal(await page.getByRole('tab', { name: 'Merge' }).getAttribute('aria-selected'), 'true');
  });

  test('two columns down to 800 px, the tab column narrowing to 320 px; one column below', async () => {
    await open({ width: 1200, height: 600 });
    const left = await page.locator('.appColumn-left').boundingBox();
    let right = await page.locator('.appColumn-right').boundingBox();
    assert.equal(right.width, 520);
    assert.ok(right.x > left.x + left.width, 'columns side by side');

    for (const width of [960, 800]) {
      await page.setViewportSize({ width, height: 600 });
      right = await page.locator('.appColumn-right').boundingBox();
      const leftNow = await page.locator('.appColumn-left').boundingBox();
      assert.equal(right.width, 320, `tab column at ${width}`);
      assert.ok(right.x > leftNow.x + leftNow.width && right.y === leftNow.y, `side by side at ${width}`);
    }

    await page.setViewportSize({ width: 780, height: 600 });
    right = await page.locator('.appColumn-right').boundingBox();
    const leftNarrow = await page.locator('.appColumn-left').boundingBox();
    assert.ok(right.y >= leftNarrow.y + leftNarrow.height, 'tab column under the left column');
    assert.equal(leftNarrow.x, 18);

    await page.setViewportSize({ width: 600, height: 600 });
    assert.equal((await page.locator('.appColumn-left').boundingBox()).x, 12);
  });
});

describe('appearance', () => {
  test('starts light without a settings file; toggling persists through the store across a reload', async () => {
    await open();
    await eventually(async () => (await theme()) === 'light');
    assert.equal(existsSync(session.home.settingsFile), false);

    await page.getByRole('button', { name: 'Switch to dark mode' }).click();
    assert.equal(await theme(), 'dark');
    await eventually(() => existsSync(session.home.settingsFile));
    await eventually(() => JSON.parse(readFileSync(session.home.settingsFile, 'utf8')).darkMode === true);

    await page.reload();
    await page.getByRole('button', { name: 'Switch to light mode' }).waitFor();
    assert.equal(await theme(), 'dark');
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, 'rgb(13, 17, 24)');

    await page.getByRole('button', { name: 'Switch to light mode' }).click();
    await eventually(() => JSON.parse(readFileSync(session.home.settingsFile, 'utf8')).darkMode === false);
  });

  test('a settings file that is not JSON opens light', async () => {
    session.home.writeSettings({});
    const { writeFileSync } = await import('node:fs');
    writeFileSync(session.home.settingsFile, '{ not json');
    await open();
    await eventually(async () => (await theme()) === 'light');
    assert.ok(await page.getByRole('button', { name: 'Switch to dark mode' }).isVisible());
  });
});

describe('start-up', () => {
  test('the page arrives drawn, and its script takes over the same elements', async () => {
    bridge = session.bridge = await startBridge(session.home);
    // Before any script: the header, the drop zone and the Merge tab are in the HTML itself.
    const plain = await session.browser.newContext({ javaScriptEnabled: false, viewport: { width: 1600, height: 600 } });
    const still = await plain.newPage();
    await still.goto(bridge.url);
    assert.equal(await still.locator('.appHeader-name').textContent(), 'Colvane');
    assert.ok(await still.getByRole('tab', { name: 'Merge' }).isVisible());
    assert.ok(await still.locator('.appHeader-themeIcon-moon').isVisible());
    await plain.close();

    // With the script: the header element the parser made is the one React keeps (hydrated, not
    // drawn again), and nothing is reported about the HTML differing from the first render.
    page = session.page = await session.browser.newPage({ viewport: { width: 1600, height: 600 } });
    const errors = [];
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    page.on('pageerror', (error) => errors.push(error.message));
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        const header = document.querySelector('.appHeader');
        if (header) {
          window.__parsedHeader = header;
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(bridge.url);
    await page.getByRole('button', { name: 'Switch to dark mode' }).click();
    assert.equal(await theme(), 'dark');
    assert.ok(await page.locator('.appHeader-themeIcon-sun').isVisible());
    assert.equal(await page.locator('.appHeader-themeIcon-moon').isVisible(), false);
    assert.equal(await page.evaluate(() => document.querySelector('.appHeader') === window.__parsedHeader), true);
    assert.deepEqual(errors, []);
  });

  test('migrates presets from the store, then lists them, keeping darkMode', async () => {
    session.home.writeSettings({ darkMode: true, presets: [{ name: 'Monthly', mergeDirection: 'vertical' }] });
    await open();
    await eventually(async () => (await bridge.get('/test/calls')).some((c) => c.name === 'load_all_presets'));
    const names = (await bridge.get('/test/calls')).map((c) => c.name);
    const order = names.filter((n) => n === 'migrate_presets_from_store' || n === 'load_all_presets');
    assert.deepEqual(order, ['migrate_presets_from_store', 'load_all_presets']);
    assert.equal(await theme(), 'dark');
    // The migration moved the preset into the preset folder and left darkMode alone.
    assert.deepEqual(readdirSync(session.home.presetsDir).length, 1);
    const settings = JSON.parse(readFileSync(session.home.settingsFile, 'utf8'));
    assert.deepEqual(settings, { darkMode: true });
  });
});

describe('window drag and drop', () => {
  test('enter outlines the window and changes the drop zone text; leave restores both', async () => {
    await open();
    await eventually(async () => (await bridge.get('/test/listeners')).listeners >= 1);
    const content = page.getByTestId('content');

    await bridge.post('/test/drag-drop', { type: 'enter', paths: ['/tmp/a.csv'] });
    await page.getByText('Release to add files').waitFor();
    const outline = await content.evaluate((el) => {
      const style = getComputedStyle(el, '::after');
      return [style.borderTopWidth, style.borderTopColor, style.position];
    });
    assert.deepEqual(outline, ['2px', 'rgb(49, 93, 136)', 'fixed']);

    await bridge.post('/test/drag-drop', { type: 'leave' });
    await page.getByText('Drop files here').waitFor();
    assert.equal(await content.evaluate((el) => el.classList.contains('is-dragging')), false);
  });
});
