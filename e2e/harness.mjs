// Starts the loopback dev bridge on the built page with fresh data and configuration folders,
// and Debian's Chromium driven by playwright-core.
//
// COLVANE_DEV_BRIDGE names the bridge program (default: build-asan/colvane-dev-bridge).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const bridgeProgram = process.env.COLVANE_DEV_BRIDGE ?? join(repo, 'build-asan', 'colvane-dev-bridge');

// Chromium here must not reach out to the network: these flags stop its background traffic.
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS, headless: true });
}

// A temporary home for one test: data and configuration folders for the bridge.
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'colvane-e2e-'));
  const home = {
    root,
    data: join(root, 'data'),
    config: join(root, 'config'),
    settingsFile: join(root, 'data', 'com.colvane.app', 'colvane-settings.json'),
    presetsDir: join(root, 'config', 'Colvane'),
    writeSettings(object) {
      mkdirSync(dirname(home.settingsFile), { recursive: true });
      writeFileSync(home.settingsFile, JSON.stringify(object, null, 2));
    },
    remove() {
      rmSync(root, { recursive: true, force: true });
    },
  };
  mkdirSync(home.data, { recursive: true });
  mkdirSync(home.config, { recursive: true });
  return home;
}

// Starts the bridge for `home` and resolves once it printed its address.
export function startBridge(home) {
  const child = spawn(bridgeProgram, [join(repo, 'ui', 'dist')], {
    env: { ...process.env, XDG_DATA_HOME: home.data, XDG_CONFIG_HOME: home.config },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolveStart, rejectStart) => {
    child.once('error', rejectStart);
    child.once('exit', (code) => rejectStart(new Error(`dev bridge exited with ${code}`)));
    createInterface({ input: child.stdout }).once('line', (url) => {
      resolveStart({
        url,
        // Ends the bridge as closing the window ends the application: its stores are saved.
        async stop() {
          if (child.exitCode !== null || child.signalCode !== null) return;
          const exited = new Promise((r) => child.once('exit', r));
          child.kill('SIGTERM');
          await exited;
        },
        // Ends it as a crash does: nothing more is written.
        async kill() {
          if (child.exitCode !== null || child.signalCode !== null) return;
          const exited = new Promise((r) => child.once('exit', r));
          child.kill('SIGKILL');
          await exited;
        },
        async get(path) {
          return (await fetch(new URL(path, url))).json();
        },
        async post(path, body) {
          const response = await fetch(new URL(path, url), { method: 'POST', body: JSON.stringify(body) });
          return response.json();
        },
      });
    });
  });
}

// Waits until `check` holds, polling; fails after `ms`.
// Drags from the centre of one element to the centre of another with the mouse, in steps.
export async function dragOnto(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
}

export async function eventually(check, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The usual life of a test file: one browser for the file; for each test a fresh home, and a
// bridge and page once `open()` is called, all closed after the test. Returns the live session.
export function pageSession({ before, after, beforeEach, afterEach }) {
  const session = { browser: undefined, home: undefined, bridge: undefined, page: undefined };
  before(async () => {
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
  });
  beforeEach(() => {
    session.home = makeHome();
  });
  afterEach(async () => {
    await session.page?.close();
    await session.bridge?.stop();
    session.home.remove();
    session.page = undefined;
    session.bridge = undefined;
  });
  // `prepare` stages the bridge's answers before the page opens; `onPage` sees the page before it
  // loads (to follow its console, say).
  session.open = async ({ viewport = { width: 1600, height: 900 }, prepare, onPage } = {}) => {
    session.bridge = await startBridge(session.home);
    await prepare?.(session.bridge);
    session.page = await session.browser.newPage({ viewport });
    onPage?.(session.page);
    await session.page.goto(session.bridge.url);
    await session.page.getByText('Excel & CSV Merger').waitFor();
    await eventually(async () => (await session.bridge.get('/test/listeners')).listeners > 0);
  };
  return session;
}

// The accessibility check: axe-core run in the page; gives the serious and critical violations as
// "rule: target" lines, so that a failure names what to fix.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export async function seriousViolations(page) {
  // Evaluated through the debugging protocol: the page's content security policy allows no inline script.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations);
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .flatMap((v) => v.nodes.map((node) => `${v.id}: ${node.target.join(' ')}`));
}
