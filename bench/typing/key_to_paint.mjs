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
//   lowest threshold it reports; their durations are rounded to 8 ms), counted.
//
// A plain field added outside the page's components gives the floor: the browser's own cost of a
// key and a frame. --throttle F slows the page's processor F times (Chromium's CPU throttling),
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
    rounds: { type: 'string', default: '5' },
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
  document.addEventListener(
    'keydown',
    (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const now = performance.now();
          window.__keyToPaint.push(now - start);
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

// Types the sentence once into `field` (emptied first), one key every 50 ms; gives the figures
// of those keys.
async function typeOnce(page, field) {
  await field.fill('');
  await field.focus();
  await settle(page);
  await page.evaluate(() => {
    window.__keyToPaint = [];
    window.__slowEvents = [];
  });
  await field.pressSequentially(SENTENCE, { delay: 50 });
  await settle(page);
  return page.evaluate(() => ({ keyToPaint: window.__keyToPaint, slowEvents: window.__slowEvents }));
}

function summary({ keyToPaint, slowEvents }) {
  const sorted = [...keyToPaint].sort((a, b) => a - b);
  const slowKeys = slowEvents.filter((e) => e.name === 'keydown' || e.name === 'keypress' || e.name === 'input');
  return {
    keys: sorted.length,
    median: percentile(sorted, 50),
    p95: percentile(sorted, 95),
    max: sorted[sorted.length - 1],
    slowEventEntries: slowKeys.length,
    over16: sorted.filter((value) => value >= 16).length,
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
    // The floor: a field outside the page's components, so that only the browser's own work is timed.
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.setAttribute('aria-label', 'Bench floor');
      field.style.cssText = 'position:fixed;top:0;left:0;z-index:99';
      document.body.append(field);
    });

    await bridge.post('/test/drag-drop', { type: 'drop', paths: inputs });
    await page.getByText(`(${FILES})`, { exact: true }).waitFor({ timeout: 60000 });
    await page.getByRole('button', { name: 'Save settings' }).click();
    // The fields take turns, round after round, so that the machine's other work weighs on each alike.
    const fields = [
      ['floor: a plain field outside the page', 'merge', 'Bench floor'],
      ['preset name (Merge tab)', 'merge', 'Settings name'],
      ['search (Apply tab)', 'apply', 'Search settings'],
    ];
    const collected = Object.fromEntries(fields.map(([name]) => [name, { keyToPaint: [], slowEvents: [] }]));
    const tabs = { merge: 'Merge', apply: 'Apply' };
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const [name, tab, label] of fields) {
        await page.getByRole('tab', { name: tabs[tab] }).click();
        const typed = await typeOnce(page, page.getByRole('textbox', { name: label }));
        collected[name].keyToPaint.push(...typed.keyToPaint);
        collected[name].slowEvents.push(...typed.slowEvents);
      }
    }
    const results = Object.fromEntries(Object.entries(collected).map(([name, c]) => [name, summary(c)]));

    const ms = (value) => `${value.toFixed(1)} ms`;
    console.log(`\nkey to paint, ${FILES} files x ${COLUMNS} columns, 40 presets, CPU throttling ${THROTTLE}x, "${SENTENCE}" x ${ROUNDS}`);
    console.log('| field | keys | median | p95 | max | keys >= 16 ms | key events >= 16 ms (Event Timing) |');
    console.log('|---|---|---|---|---|---|---|');
    for (const [name, r] of Object.entries(results)) {
      console.log(`| ${name} | ${r.keys} | ${ms(r.median)} | ${ms(r.p95)} | ${ms(r.max)} | ${r.over16} | ${r.slowEventEntries} |`);
    }
  } finally {
    await bridge.stop();
    await browser.close();
    home.remove();
  }
}

await main();
