// Key to paint while typing: how long the page takes from a key press to the next painted frame,
// in Debian's Chromium, on a page holding twelve listed files with thirty columns each.
//
//   node bench/typing/key_to_paint.mjs [--rounds N] [--throttle F] [--files N] [--columns N]
//
// Uses the end-to-end set-up (the built page served by the loopback dev bridge over the real
// core; `node e2e/prepare.mjs` builds what is missing first). Types a sentence into the preset
// name field of the Merge tab and into the Apply tab's search field, one key every 50 ms, and
// reports per field the median and 95th percentile from each key event to the frame after it:
//
// - "next frame": the event's time stamp to a task posted from the first animation frame after
//   the key (that frame's paint is done by then);
// - "event timing": the browser's own Event Timing entries (key events at or above 16 ms, the
//   lowest threshold it reports), counted.
//
// Then types the sentence at one key every 20 ms and reports how far the last key's frame fell
// behind the last key. --throttle F slows the page's processor F times (Chromium's CPU throttling),
// for a machine slower than this one. Not a test: no figure here fails anything.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { eventually, launchBrowser, makeHome, startBridge } from '../../e2e/harness.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { values: options } = parseArgs({
  options: {
    rounds: { type: 'string', default: '3' },
    throttle: { type: 'string', default: '1' },
    files: { type: 'string', default: '12' },
    columns: { type: 'string', default: '30' },
  },
});
const ROUNDS = Number(options.rounds);
const THROTTLE = Number(options.throttle);
const FILES = Number(options.files);
const COLUMNS = Number(options.columns);
const SENTENCE = 'Monthly sales for the northern region, 2026';

// Files sharing two thirds of their columns; each has the rest to itself, so that the column
// analysis has shared and unmatched chips to draw.
function writeInputs(folder) {
  mkdirSync(folder, { recursive: true });
  const shared = Math.round((COLUMNS * 2) / 3);
  const paths = [];
  for (let f = 1; f <= FILES; f += 1) {
    const names = ['id', ...Array.from({ length: shared - 1 }, (_, i) => `measure ${i + 1}`)];
    for (let i = names.length; i < COLUMNS; i += 1) names.push(`file ${f} note ${i}`);
    const lines = [names.join(',')];
    for (let r = 0; r < 200; r += 1) lines.push(names.map((_, c) => `${f}-${r}-${c}`).join(','));
    const path = join(folder, `region ${String(f).padStart(2, '0')}.csv`);
    writeFileSync(path, lines.join('\n') + '\n');
    paths.push(path);
  }
  return paths;
}

function presetDocument(name) {
  return {
    name,
    direction: 'vertical',
    format: 'csv',
    keepUnmatched: true,
    renameDuplicates: false,
    skipDuplicateColumns: true,
    matchedColumnOrder: ['id', 'measure 1', 'measure 2'],
    fileColumns: [],
    joinColumns: [],
    joinMatchedOnly: false,
    fileOrder: Array.from({ length: FILES }, (_, i) => `region ${String(i + 1).padStart(2, '0')}.csv`),
    savedAt: '2026-12-01T10:00:00.000Z',
  };
}

// Listens in the page: every key event's time stamp to the task after its next animation frame,
// and the Event Timing entries of key and input events.
function installProbe() {
  window.__keyToPaint = [];
  window.__slowEvents = [];
  window.__lastFrame = 0;
  document.addEventListener(
    'keydown',
    (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const now = performance.now();
          window.__keyToPaint.push(now - start);
          window.__lastFrame = now;
        };
        channel.port2.postMessage(0);
      });
    },
    true,
  );
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (['keydown', 'keypress', 'keyup', 'input', 'beforeinput'].includes(entry.name)) {
        window.__slowEvents.push({ name: entry.name, duration: entry.duration });
      }
    }
  }).observe({ type: 'event', durationThreshold: 16, buffered: false });
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[rank];
}

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));

// Types the sentence ROUNDS times into `field` (cleared between rounds), one key every 50 ms;
// then once at one key every 20 ms.
async function measureField(page, field) {
  await page.evaluate(() => {
    window.__keyToPaint = [];
    window.__slowEvents = [];
  });
  for (let round = 0; round < ROUNDS; round += 1) {
    await field.fill('');
    await field.focus();
    await settle(page);
    await field.pressSequentially(SENTENCE, { delay: 50 });
    await settle(page);
  }
  const { keyToPaint, slowEvents } = await page.evaluate(() => ({ keyToPaint: window.__keyToPaint, slowEvents: window.__slowEvents }));

  await field.fill('');
  await field.focus();
  await settle(page);
  const started = await page.evaluate(() => performance.now());
  await field.pressSequentially(SENTENCE, { delay: 20 });
  await settle(page);
  const lastFrame = await page.evaluate(() => window.__lastFrame);
  const typingTime = 20 * (SENTENCE.length - 1);
  const sorted = [...keyToPaint].sort((a, b) => a - b);
  const slowKeys = slowEvents.filter((e) => e.name === 'keydown' || e.name === 'keypress' || e.name === 'input');
  return {
    keys: sorted.length,
    median: percentile(sorted, 50),
    p95: percentile(sorted, 95),
    max: sorted[sorted.length - 1],
    slowEventEntries: slowKeys.length,
    behindAt20ms: lastFrame - started - typingTime,
  };
}

async function main() {
  execFileSync(process.execPath, [join(repo, 'e2e', 'prepare.mjs')], { stdio: 'inherit' });
  const home = makeHome();
  const inputs = writeInputs(join(home.root, 'inputs'));
  mkdirSync(home.presetsDir, { recursive: true });
  for (let i = 1; i <= 40; i += 1) {
    const name = `Report ${String(i).padStart(2, '0')}`;
    writeFileSync(join(home.presetsDir, `${name}.json`), JSON.stringify(presetDocument(name)));
  }
  const browser = await launchBrowser();
  const bridge = await startBridge(home);
  try {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
    if (THROTTLE > 1) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: THROTTLE });
    }
    await page.goto(bridge.url);
    await page.getByText('Excel & CSV Merger').waitFor();
    await eventually(async () => (await bridge.get('/test/listeners')).listeners > 0);
    await page.evaluate(installProbe);

    await bridge.post('/test/drag-drop', { type: 'drop', paths: inputs });
    await page.getByText(`(${FILES})`, { exact: true }).waitFor({ timeout: 60000 });
    await page.getByRole('button', { name: 'Save settings' }).click();
    const results = {};
    results['preset name (Merge tab)'] = await measureField(page, page.getByRole('textbox', { name: 'Settings name' }));
    await page.getByRole('button', { name: 'Cancel' }).first().click();

    await page.getByRole('tab', { name: 'Apply' }).click();
    await page.getByRole('article').first().waitFor();
    results['search (Apply tab)'] = await measureField(page, page.getByRole('textbox', { name: 'Search settings' }));

    const ms = (value) => `${value.toFixed(1)} ms`;
    console.log(`\nkey to paint, ${FILES} files x ${COLUMNS} columns, 40 presets, CPU throttling ${THROTTLE}x, "${SENTENCE}" x ${ROUNDS}`);
    console.log('| field | keys | median | p95 | max | key events >= 16 ms (Event Timing) | behind after typing at 20 ms/key |');
    console.log('|---|---|---|---|---|---|---|');
    for (const [name, r] of Object.entries(results)) {
      console.log(`| ${name} | ${r.keys} | ${ms(r.median)} | ${ms(r.p95)} | ${ms(r.max)} | ${r.slowEventEntries} | ${ms(r.behindAt20ms)} |`);
    }
  } finally {
    await bridge.stop();
    await browser.close();
    home.remove();
  }
}

await main();
