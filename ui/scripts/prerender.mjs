// After `vite build`: renders the start-up page to HTML and writes it into dist/index.html's root
// element. The window then paints the page as soon as the HTML and the style sheet are in, before
// the script has been fetched, compiled and run; the script hydrates those elements (src/main.tsx).
import { readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { withStartPage } from './startPage.mjs';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const indexPath = join(ui, 'dist', 'index.html');

// Vite loads the page's modules for Node (JSX, CSS imports), as the page's own build sees them.
const server = await createServer({
  root: ui,
  configFile: join(ui, 'vite.config.ts'),
  appType: 'custom',
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false },
});
let pageHtml;
try {
  const { renderStartPage } = await server.ssrLoadModule('/src/prerender.tsx');
  pageHtml = renderStartPage();
} finally {
  await server.close();
}

try {
  await writeFile(indexPath, withStartPage(await readFile(indexPath, 'utf8'), pageHtml));
} catch (error) {
  console.error(`prerender: ${error.message}`);
  process.exit(1);
}
console.log(`prerender: the start-up page (${pageHtml.length} characters) is in dist/index.html`);
