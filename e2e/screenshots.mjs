// node screenshots.mjs  (or `npm run screenshots`)
//
// Makes docs/screenshots/files-light.png and files-dark.png: the page served by the dev bridge
// over the real core, in Chromium, with files dropped on it (two CSV files, an XLSX file and a
// damaged workbook), an unmatched column selected, in the light and the dark appearance.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { eventually, launchBrowser, makeHome, startBridge } from './harness.mjs';

const shots = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'docs', 'screenshots');
const home = makeHome();
const browser = await launchBrowser();
let bridge;
try {
  const dir = join(home.root, 'in');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'january.csv'), 'id,name,region\n1001,Ann Lee,North\n1002,Bo Chen,South\n1003,Cy Diaz,East\n');
  writeFileSync(join(dir, 'february.csv'), 'id,name,region,channel\n1004,Dee Ford,West,Online\n1005,Eli Gray,North,Store\n');
  execFileSync('/usr/bin/python3', ['-c', `
import sys, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
for row in [["id", "name", "city", "region"], [1006, "Fay Hale", "Lyon", "South"], [1007, "Gus Ito", "Osaka", "East"]]: ws.append(row)
wb.save(sys.argv[1])`, join(dir, 'march.xlsx')]);
  writeFileSync(join(dir, 'april.xlsx'), 'not a workbook');

  bridge = await startBridge(home);
  const page = await browser.newPage({ viewport: { width: 1280, height: 760 } });
  await page.goto(bridge.url);
  await page.getByText('Excel & CSV Merger').waitFor();
  await eventually(async () => (await bridge.get('/test/listeners')).listeners > 0);
  await bridge.post('/test/drag-drop', {
    type: 'drop',
    paths: ['january.csv', 'february.csv', 'march.xlsx', 'april.xlsx'].map((name) => join(dir, name)),
  });
  await eventually(async () => (await page.getByTestId('file-row').count()) === 4);
  await page.getByRole('group', { name: 'Unmatched columns', exact: true }).getByRole('button', { name: 'channel' }).click();
  await page.mouse.move(1270, 750);

  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, 'files-light.png') });
  await page.getByRole('button', { name: 'Switch to dark mode' }).click();
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(shots, 'files-dark.png') });
  console.log(`screenshots in ${shots}`);
} finally {
  await bridge?.stop();
  await browser.close();
  home.remove();
}
