// The page at every window size and in both appearances, by position, by keyboard and for screen
// readers, against the dev bridge and the real core in Chromium: every control of the Merge and
// Apply tabs can be reached and hit where it is drawn, chip clicks move nothing, axe-core finds no
// serious violation, removals can be undone, rows reorder by keyboard, and the preview never
// shows rows of earlier options.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { eventually, pageSession, seriousViolations } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
const SIZES = [
  { width: 800, height: 600 },
  { width: 960, height: 700 },
  { width: 1600, height: 600 },
  { width: 1600, height: 1000 },
];

// Twelve CSV files: every third lacks "region" and brings a column of its own.
function twelveFiles() {
  const dir = join(session.home.root, 'in');
  mkdirSync(dir, { recursive: true });
  return Array.from({ length: 12 }, (_, i) => {
    const path = join(dir, `file${String(i).padStart(2, '0')}.csv`);
    const header = i % 3 === 2 ? `id,name,extra${i}` : 'id,name,region';
    writeFileSync(path, `${header}\n${i},n${i},r${i}\n`);
    return path;
  });
}

async function openWithFiles(viewport = SIZES[3]) {
  const paths = twelveFiles();
  await session.open({ viewport });
  const { page, bridge } = session;
  await bridge.post('/test/drag-drop', { type: 'drop', paths });
  await eventually(async () => (await page.getByTestId('file-row').count()) === 12);
  return { page, bridge, paths };
}

const names = (page) => page.locator('.fileList-name').allTextContents();

async function savePreset(page, name) {
  await page.getByRole('button', { name: 'Save settings' }).click();
  await page.getByLabel('Settings name').fill(name);
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.getByText(`"${name}" saved`).or(page.getByText(name)).first().waitFor();
}

// Every visible control under `scope`, brought into view the way the wheel would, must be the
// element hit at its centre, lie inside the window, and not reach under a scroll container's
// scrollbar. Gives the controls that fail, as text.
async function unreachable(page, scope) {
  const controls = page.locator(`${scope} :is(button, select, input, [role=button], [tabindex="0"])`);
  const failures = [];
  for (let i = 0, n = await controls.count(); i < n; i++) {
    const control = controls.nth(i);
    if (!(await control.isVisible())) continue;
    await control.scrollIntoViewIfNeeded();
    const problem = await control.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      if (box.bottom > innerHeight + 0.5 || box.right > innerWidth + 0.5 || box.top < 0 || box.left < 0) return 'outside the window';
      const hit = document.elementFromPoint(x, y);
      if (!hit || !(el === hit || el.contains(hit))) return `covered by ${hit?.className || hit?.tagName}`;
      for (let box2 = el.parentElement; box2; box2 = box2.parentElement) {
        const style = getComputedStyle(box2);
        if (!/(auto|scroll)/.test(style.overflowY) || box2.scrollHeight <= box2.clientHeight) continue;
        const inner = box2.getBoundingClientRect().left + box2.clientLeft + box2.clientWidth;
        if (box.right > inner + 0.5) return 'under the scrollbar';
      }
      return null;
    });
    if (problem) failures.push(`${await control.evaluate((el) => el.getAttribute('aria-label') || el.textContent?.trim() || el.tagName)}: ${problem}`);
  }
  return failures;
}

test('every control of the Merge and Apply tabs is reachable and hit where it is drawn, at four sizes and in both appearances, and axe finds nothing serious', async () => {
  const { page } = await openWithFiles(SIZES[3]);
  await savePreset(page, 'Monthly');
  for (const appearance of ['light', 'dark']) {
    if (appearance === 'dark') await page.getByRole('button', { name: 'Switch to dark mode' }).click();
    for (const size of SIZES) {
      await page.setViewportSize(size);
      const where = `${size.width}×${size.height} ${appearance}`;
      await page.getByRole('tab', { name: 'Merge' }).click();
      assert.deepEqual(await unreachable(page, '.appBody'), [], `Merge tab at ${where}`);
      // The tab bar and the drop zone end where the cards under them end, scrollbar or not.
      const ends = await page.evaluate(() =>
        ['.tabBar', '.appTabContent .card', '.appColumn-left > :first-child', '.appColumn-scroll .card'].map((selector) =>
          Math.round(document.querySelector(selector).getBoundingClientRect().right),
        ),
      );
      assert.deepEqual([ends[0], ends[2]], [ends[1], ends[3]], `right edges at ${where}`);
      assert.deepEqual(await seriousViolations(page), [], `axe, Merge tab at ${where}`);

      await page.getByRole('tab', { name: 'Apply' }).click();
      await page.locator('.presetCard-name', { hasText: 'Monthly' }).click(); // opens the card's details
      await page.getByRole('button', { name: 'Delete' }).waitFor();
      assert.deepEqual(await unreachable(page, '.appColumn-right'), [], `Apply tab at ${where}`);
      assert.deepEqual(await seriousViolations(page), [], `axe, Apply tab at ${where}`);
    }
  }
});

// Every control's box, recorded by element before a click and compared after it: a control still
// in the page must not have moved by more than 4 px. With `inContent`, places are measured within
// the scrolled content, for a click that brings what it opens into view on purpose.
async function recordControls(page) {
  await page.evaluate(() => {
    const place = (el, inContent) => {
      const box = el.getBoundingClientRect();
      let { x, y } = box;
      for (let up = el.parentElement; inContent && up; up = up.parentElement) {
        x += up.scrollLeft;
        y += up.scrollTop;
      }
      return { x, y };
    };
    window.placeOf = place;
    window.recorded = [...document.querySelectorAll('button, select, input, [role=button]')].map((el) => ({
      el,
      screen: place(el, false),
      content: place(el, true),
    }));
  });
}

function movedControls(page, inContent = false) {
  return page.evaluate((inContent) => {
    const key = inContent ? 'content' : 'screen';
    return window.recorded
      .filter(({ el }) => el.isConnected)
      .map(({ el, ...was }) => ({ el, was: was[key], now: window.placeOf(el, inContent) }))
      .filter(({ was, now }) => Math.abs(was.x - now.x) > 4 || Math.abs(was.y - now.y) > 4)
      .map(({ el, was, now }) => `${el.getAttribute('aria-label') || el.textContent.trim()}: ${Math.round(now.x - was.x)}, ${Math.round(now.y - was.y)}`);
  }, inContent);
}

// Clicks `control` and, once `settled` resolved (else after a short wait), compares the boxes.
async function clickInPlace(page, control, where, { inContent = false, settled } = {}) {
  await control.scrollIntoViewIfNeeded();
  await recordControls(page);
  await control.click();
  await (settled ? settled() : page.waitForTimeout(150));
  assert.deepEqual(await movedControls(page, inContent), [], where);
}

test('no click moves another control by more than 4 px: chips, mapping, the preview, the error note', async () => {
  for (const size of [SIZES[0], SIZES[1], SIZES[3]]) {
    const { page, bridge } = await openWithFiles(size);
    const at = `${size.width}×${size.height}`;
    const unmatched = page.getByRole('group', { name: 'Unmatched columns', exact: true }).getByRole('button');
    const matched = page.getByRole('group', { name: 'Matched columns', exact: true }).getByRole('button');
    await clickInPlace(page, unmatched.first(), `${at}: first unmatched chip left out`);
    await clickInPlace(page, matched.first(), `${at}: first matched chip excluded`);
    await clickInPlace(page, unmatched.first(), `${at}: first unmatched chip back`);
    await clickInPlace(page, unmatched.nth(1), `${at}: second unmatched chip left out`);
    await clickInPlace(page, unmatched.nth(2), `${at}: last unmatched chip left out`);
    await clickInPlace(page, page.getByRole('button', { name: 'None', exact: true }), `${at}: None`);
    await clickInPlace(page, page.getByRole('button', { name: 'All', exact: true }), `${at}: All`);

    // The preview is brought into view: nothing moves within the scrolled content.
    const table = page.getByRole('region', { name: 'Preview' }).locator('th').first();
    await clickInPlace(page, page.getByRole('button', { name: 'Preview' }), `${at}: preview opened`, { inContent: true, settled: () => table.waitFor() });
    await clickInPlace(page, page.getByRole('button', { name: 'Close preview' }), `${at}: preview closed`, { inContent: true });

    // A merge that fails: its note comes under everything else, and goes with the next list change.
    await bridge.post('/test/dialog', { save: [{ ok: join(session.home.root, 'missing', 'merged.csv') }] });
    const note = page.getByRole('alert').filter({ hasText: 'Something went wrong' });
    await clickInPlace(page, page.getByRole('button', { name: 'Merge & Save' }), `${at}: error note`, { settled: () => note.waitFor() });
    await page.getByTestId('file-row').first().getByRole('button', { name: 'Remove file' }).click();
    await note.waitFor({ state: 'detached' });

    await page.close();
    await bridge.stop();
    session.page = undefined;
    session.bridge = undefined;
  }
});

test('removing files, Clear all and deleting a preset are undone; the preset file comes back', async () => {
  const { page } = await openWithFiles(SIZES[1]);
  const all = await names(page);
  await page.getByTestId('file-row').nth(3).getByRole('button', { name: 'Remove file' }).click();
  await page.getByText('Removed file03.csv').waitFor();
  await page.getByRole('button', { name: 'Undo' }).click();
  assert.deepEqual(await names(page), all);

  await page.getByRole('button', { name: 'Clear all' }).click();
  await page.getByText('Removed 12 files').waitFor();
  assert.equal(await page.getByTestId('file-row').count(), 0);
  await page.getByRole('button', { name: 'Undo' }).click();
  assert.deepEqual(await names(page), all);

  await savePreset(page, 'Weekly');
  const presetFile = join(session.home.presetsDir, 'Weekly.json');
  assert.ok(existsSync(presetFile));
  await page.getByRole('tab', { name: 'Apply' }).click();
  await page.locator('.presetCard-name', { hasText: 'Weekly' }).click();
  await page.getByRole('button', { name: 'Delete' }).click();
  await page.getByText('Deleted "Weekly"').waitFor();
  await page.getByText('No saved settings yet.').waitFor();
  assert.deepEqual(readdirSync(session.home.presetsDir), []);
  await page.getByRole('button', { name: 'Undo' }).click();
  await page.locator('.presetCard-name', { hasText: 'Weekly' }).waitFor();
  await eventually(() => existsSync(presetFile));
});

test('rows reorder by keyboard alone and each move is announced', async () => {
  const { page } = await openWithFiles(SIZES[1]);
  const handle = page.getByTestId('file-row').nth(0).getByLabel('Drag to reorder');
  await handle.focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.deepEqual((await names(page)).slice(0, 3), ['file01.csv', 'file02.csv', 'file00.csv']);
  await page.getByText('Moved file00.csv to position 3 of 12').waitFor({ state: 'attached' });
  // Alt+Up from the row's remove button moves that row.
  await page.getByTestId('file-row').nth(5).getByRole('button', { name: 'Remove file' }).focus();
  await page.keyboard.press('Alt+ArrowUp');
  assert.deepEqual((await names(page)).slice(3, 6), ['file03.csv', 'file05.csv', 'file04.csv']);
});

test('after an option change the preview never shows rows of the earlier options', async () => {
  const { page } = await openWithFiles(SIZES[2]);
  await page.getByRole('button', { name: 'Preview' }).click();
  const headers = () => page.getByRole('region', { name: 'Preview' }).locator('th').allTextContents();
  await eventually(async () => (await headers()).includes('region'));
  // Opened on this short window, the panel was brought into view.
  const box = await page.getByRole('region', { name: 'Preview' }).boundingBox();
  assert.ok(box.y < 600, 'the preview is in view');
  // Record every header row drawn from now on.
  await page.evaluate(() => {
    window.seenHeaders = [];
    const panel = document.querySelector('[aria-label="Preview"]');
    new MutationObserver(() => {
      const ths = [...panel.querySelectorAll('th')].map((th) => th.textContent);
      if (ths.length > 0) window.seenHeaders.push(ths.join(','));
    }).observe(panel, { childList: true, subtree: true, characterData: true });
  });
  await page.getByText('Horizontally', { exact: true }).click();
  await eventually(async () => (await headers()).includes('name_2') || (await headers()).length > 3);
  const seen = await page.evaluate(() => window.seenHeaders);
  assert.ok(seen.length > 0);
  assert.ok(seen.every((row) => row.split(',').length > 3), `an earlier table was drawn: ${seen.join(' | ')}`);
});
