// Rendered by scripts/prerender.mjs at build time (in Node, no DOM): the start-up page as HTML.
import { renderToString } from 'react-dom/server';
import { Page } from './page';

export function renderStartPage(): string {
  return renderToString(<Page />);
}
