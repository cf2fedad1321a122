import { describe, expect, it } from 'vitest';
import { withStartPage } from './startPage.mjs';

const INDEX = '<html><head><script type="module" src="/a.js"></script></head><body><div id="root"></div></body></html>';

describe('withStartPage', () => {
  it('puts the page inside the empty root and leaves the rest as it was', () => {
    expect(withStartPage(INDEX, '<main class="x">Colvane</main>')).toBe(
      '<html><head><script type="module" src="/a.js"></script></head><body><div id="root"><main class="x">Colvane</main></div></body></html>',
    );
  });

  it.each([
    ['<div style="width:3px"></div>', 'a style attribute'],
    ['<div><style>p{}</style></div>', 'a style element'],
    ['<script>alert(1)</script>', 'a script element'],
    ['<button onclick="x()">b</button>', 'an event handler attribute'],
  ])('refuses markup the policy would block: %s', (page, what) => {
    expect(() => withStartPage(INDEX, page)).toThrow(`the start-up page has ${what}`);
  });

  it('keeps text that only mentions such words', () => {
    expect(withStartPage(INDEX, '<p>style= and onclick= are words here</p>')).toContain('<p>style=');
  });

  it.each([
    ['no root', '<html><body></body></html>'],
    ['a root that is not empty', '<div id="root"><p></p></div>'],
    ['two roots', '<div id="root"></div><div id="root"></div>'],
  ])('refuses an index with %s', (_, index) => {
    expect(() => withStartPage(index, '<p></p>')).toThrow('exactly one empty');
  });
});
