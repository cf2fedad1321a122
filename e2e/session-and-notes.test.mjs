// The working session across an unclean end of the program, and the notes the page adds to a
// failure (which file, what to do), against the dev bridge and the real core, in Chromium.
//
// The dev bridge stands for the whole program here: SIGKILL is a crash, SIGTERM the clean end
// that closing the window is (its stores are saved at exit, as the window's are).
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { eventually, pageSession, startBridge } from './harness.mjs';

const session = pageSession({ before, after, beforeEach, afterEach });
const FILE_NOT_FOUND = 'File not found: moved or deleted since it was added';
const RESTORE = 'Restore the last session (3 files)';

const row = (name) => session.page.getByTestId('file-row').filter({ hasText: name });
const sessionFile = () => join(session.home.data, 'com.colvane.app', 'colvane-session.json');
const keptSession = () => (existsSync(sessionFile()) ? JSON.parse(readFileSync(sessionFile(), 'utf8')).lastSession : undefined);

function inputs(files) {
  const dir = join(session.home.root, 'in');
  mkdirSync(dir, { recursive: true });
  for (const [name, content] of Object.entries(files)) writeFileSync(join(dir, name), content);
  return (name) => join(dir, name);
}

async function drop(paths, countLine) {
  await session.bridge.post('/test/drag-drop', { type: 'drop', paths });
  await session.page.getByText(countLine).waitFor();
}

// Ends the program (a crash, or its clean end) and starts it again on the same folders, with a
// new page.
async function restart(end) {
  await session.bridge[end]();
  await session.page.close();
  session.bridge = await startBridge(session.home);
  session.page = await session.browser.newPage({ viewport: { width: 1600, height: 900 } });
  await session.page.goto(session.bridge.url);
  await session.page.getByText('Excel & CSV Merger').waitFor();
  await eventually(async () => (await session.bridge.get('/test/listeners')).listeners > 0);
}

test('after a crash the next start offers the last session; restoring brings back files and choices, a gone file shows as such; after a clean close nothing is offered', async () => {
  const path = inputs({
    'jan.csv': 'id,name,city\n1,Ann,Oslo\n',
    'feb.csv': 'id,name,city\n2,Bob,Rome\n',
    'old.csv': Buffer.from('id,name,city\n3,Zo\xEB,M\xE1laga\n', 'latin1'),
  });
  await session.open();
  const { page } = session;
  await drop([path('jan.csv'), path('feb.csv'), path('old.csv')], '2 files · 2 rows');
  await row('old.csv').getByRole('button', { name: 'Read as Windows-1252' }).click();
  await page.getByText('3 files · 3 rows').waitFor();
  await page.getByRole('group', { name: 'Matched columns', exact: true }).locator('.columnChip', { hasText: 'city' }).click();
  await page.getByRole('radio', { name: 'TSV', exact: true }).click();
  await page.getByRole('radio', { name: 'Horizontally' }).click();
  // Written a moment after the last change.
  await eventually(async () => keptSession()?.options?.direction === 'horizontal', 3000);
  assert.deepEqual(
    keptSession().files.map((file) => [file.path, file.encoding ?? null, file.excludedColumns]),
    [
      [path('jan.csv'), null, ['city']],
      [path('feb.csv'), null, ['city']],
      [path('old.csv'), 'windows-1252', ['city']],
    ],
  );

  rmSync(path('feb.csv'));
  await restart('kill');
  await session.page.getByRole('button', { name: RESTORE }).click();
  await session.page.getByText('2 files · 2 rows').waitFor();
  await row('feb.csv').getByText(FILE_NOT_FOUND).waitFor();
  await row('old.csv').getByText(/· 1 row( ·|$)/).waitFor();
  assert.equal(await row('old.csv').getByRole('combobox', { name: 'Encoding' }).inputValue(), 'windows-1252');
  assert.equal(await session.page.getByRole('radio', { name: 'TSV', exact: true }).getAttribute('aria-checked'), 'true');
  assert.equal(await session.page.getByRole('radio', { name: 'Horizontally' }).getAttribute('aria-checked'), 'true');
  await session.page.getByRole('radio', { name: 'Vertically' }).click();
  assert.deepEqual(await session.page.getByTestId('result-column').allTextContents(), ['id', 'name']);
  assert.equal(await session.page.getByRole('button', { name: /Restore the last session/ }).count(), 0);
  // The restored work is kept again as it changes.
  await eventually(async () => keptSession()?.options?.direction === 'vertical', 3000);
  assert.equal(keptSession().files.length, 3);

  // Closed normally, the program starts empty: nothing is offered, nothing is kept.
  await restart('stop');
  await session.page.getByRole('button', { name: 'Add files' }).waitFor();
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await session.page.getByRole('button', { name: /Restore the last session/ }).count(), 0);
  assert.equal(keptSession(), undefined);
});

test('an offer not taken is kept for another crash, and a clean close still drops it', async () => {
  const path = inputs({ 'a.csv': 'id\n1\n', 'b.csv': 'id\n2\n', 'c.csv': 'id\n3\n' });
  await session.open();
  await drop([path('a.csv'), path('b.csv'), path('c.csv')], '3 files · 3 rows');
  await eventually(async () => keptSession()?.files?.length === 3, 3000);
  await restart('kill');
  await session.page.getByRole('button', { name: RESTORE }).waitFor();
  await restart('kill');
  await session.page.getByRole('button', { name: 'Dismiss' }).click();
  await restart('stop');
  await session.page.getByRole('button', { name: 'Add files' }).waitFor();
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await session.page.getByRole('button', { name: /Restore the last session/ }).count(), 0);
});

test('a file deleted after it was listed marks its own row when the merge meets it', async () => {
  const path = inputs({ 'jan.csv': 'id,name\n1,Ann\n', 'feb.csv': 'id,name\n2,Bob\n' });
  await session.open();
  const { page, bridge } = session;
  await drop([path('jan.csv'), path('feb.csv')], '2 files · 2 rows');
  rmSync(path('feb.csv'));
  await bridge.post('/test/dialog', { save: [{ ok: join(session.home.root, 'merged.csv') }] });
  await page.getByRole('button', { name: 'Merge & Save' }).click();
  const banner = page.getByRole('alert').filter({ hasText: 'Something went wrong' });
  await banner.getByText('Could not read file: No such file or directory (os error 2)').waitFor();
  await banner.getByText(`"feb.csv": ${FILE_NOT_FOUND}. Remove it from the list, or add it again from where it is now.`).waitFor();
  await row('feb.csv').getByText(FILE_NOT_FOUND).waitFor();
  assert.equal(await row('jan.csv').getByText(FILE_NOT_FOUND).count(), 0);
});

test('a CSV refused as not UTF-8 points to its encoding choice: Windows-1252 is chosen in advance when its bytes read so', async () => {
  const path = inputs({
    'old.csv': Buffer.from('name;city\nRen\xE9;K\xF6ln \x80\n', 'latin1'),
    'binary.csv': Buffer.from('a\0\xE9\0\n', 'latin1'),
  });
  await session.open();
  const { page } = session;
  await session.bridge.post('/test/drag-drop', { type: 'drop', paths: [path('old.csv'), path('binary.csv')] });
  await row('old.csv').getByText('Not UTF-8 text: it reads as Windows-1252').waitFor();
  await row('old.csv').getByText('UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 13').waitFor();
  assert.equal(await row('old.csv').getByRole('combobox', { name: 'Encoding' }).inputValue(), 'windows-1252');
  await row('binary.csv').getByText('Not UTF-8 text: choose its encoding here').waitFor();
  assert.equal(await row('binary.csv').getByRole('combobox', { name: 'Encoding' }).inputValue(), '');
  assert.equal(await row('binary.csv').getByRole('button', { name: /Read as/ }).count(), 0);

  await row('old.csv').getByRole('button', { name: 'Read as Windows-1252' }).click();
  await page.getByText('1 file · 1 row').waitFor();
  assert.equal(await row('old.csv').getByText('Not UTF-8 text').count(), 0);
  assert.equal(await row('old.csv').getByRole('combobox', { name: 'Encoding' }).inputValue(), 'windows-1252');
  assert.deepEqual(await page.getByTestId('result-column').allTextContents(), ['name', 'city']);
});
