// Writing the prerendered start-up page into the built index.html (used by prerender.mjs).
//
// The page's Content-Security-Policy allows no inline style or script, so the rendered HTML must
// have neither: the window would refuse a `style` attribute there, and hydration would never put
// it back. Such markup stops the build instead of shipping a page that looks wrong. (React escapes
// "<" and ">" in text and attribute values, so a "<" followed by a letter opens a tag.)
const REFUSED = [
  [/<script\b/i, 'a script element'],
  [/<[a-z][^>]*\sstyle\s*=/i, 'a style attribute'],
  [/<style\b/i, 'a style element'],
  [/<[a-z][^>]*\son[a-z]+\s*=/i, 'an event handler attribute'],
];
const EMPTY_ROOT = '<div id="root"></div>';

// The built index.html with `pageHtml` inside its empty root element; throws when the page has
// markup the policy refuses or the index has no empty root.
export function withStartPage(indexHtml, pageHtml) {
  for (const [pattern, what] of REFUSED) {
    if (pattern.test(pageHtml)) {
      throw new Error(`the start-up page has ${what}, which the page's policy refuses; render it from the script instead`);
    }
  }
  const at = indexHtml.indexOf(EMPTY_ROOT);
  if (at < 0 || indexHtml.indexOf(EMPTY_ROOT, at + 1) >= 0) {
    throw new Error(`index.html must have exactly one empty ${EMPTY_ROOT}`);
  }
  return indexHtml.slice(0, at) + `<div id="root">${pageHtml}</div>` + indexHtml.slice(at + EMPTY_ROOT.length);
}
