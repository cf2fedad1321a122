import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { applyAppearance } from '../state/appearance';

// Loads the real token sheet into the test document.
function installTokenSheet(): void {
  const style = document.createElement('style');
  // Vitest runs in ui/; the CSS pipeline is off in tests, so the file is read as it is.
  style.textContent = readFileSync(resolve(process.cwd(), 'src/styles/tokens.css'), 'utf8');
  document.head.appendChild(style);
}

// The value in force on the root, read from the style rules that match it.
function tokenValue(name: string): string {
  const root = document.documentElement;
  let value = '';
  for (const sheet of Array.from(document.styleSheets)) {
    for (const rule of Array.from(sheet.cssRules)) {
      if (rule instanceof CSSStyleRule && root.matches(rule.selectorText)) {
        const v = rule.style.getPropertyValue(name).trim();
        if (v) value = v;
      }
    }
  }
  return value;
}

// The declarations of the sheet's rule for this selector, name to value.
function declaredBy(selector: string): Map<string, string> {
  const declared = new Map<string, string>();
  for (const sheet of Array.from(document.styleSheets)) {
    for (const rule of Array.from(sheet.cssRules)) {
      if (!(rule instanceof CSSStyleRule) || rule.selectorText !== selector) continue;
      for (const name of Array.from(rule.style)) declared.set(name, rule.style.getPropertyValue(name).trim());
    }
  }
  return declared;
}

// Tokens that hold a colour (alone or in a shadow) must change with the appearance.
const holdsColour = (value: string) => /#[0-9a-f]{3,8}\b|rgba?\(|hsla?\(/i.test(value);

describe('design tokens', () => {
  beforeAll(installTokenSheet);
  afterEach(() => document.documentElement.removeAttribute('data-theme'));

  it('gives every colour of the light set a dark value, and the dark set nothing of its own', () => {
    const light = declaredBy(':root');
    const dark = declaredBy(":root[data-theme='dark']");
    const colours = [...light].filter(([, value]) => holdsColour(value)).map(([name]) => name);
    expect(colours.length).toBeGreaterThan(0);
    expect(colours.filter((name) => !dark.has(name))).toEqual([]);
    expect([...dark.keys()].filter((name) => !light.has(name))).toEqual([]);
  });

  it('uses the light set before the appearance is known and switches with data-theme on the root', () => {
    const light = declaredBy(':root');
    const dark = declaredBy(":root[data-theme='dark']");
    const inForce = () => [...light.keys()].map((name) => [name, tokenValue(name)]);
    const expected = (set: 'light' | 'dark') =>
      [...light].map(([name, value]) => [name, set === 'dark' ? (dark.get(name) ?? value) : value]);
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    expect(inForce()).toEqual(expected('light'));
    applyAppearance(true);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(inForce()).toEqual(expected('dark'));
    applyAppearance(false);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    expect(inForce()).toEqual(expected('light'));
  });
});
