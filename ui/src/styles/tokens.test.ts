import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { applyAppearance } from '../state/appearance';

// The two token sets, as the look is defined.
const TOKENS: [string, string, string][] = [
  ['--xl-green', '#315d88', '#7fa6d5'],
  ['--xl-green-dark', '#223d5e', '#bbd2ef'],
  ['--xl-green-light', '#e8eef6', '#172235'],
  ['--xl-green-mid', '#9fb5d0', '#344a68'],
  ['--xl-bg', '#eef2f6', '#0d1118'],
  ['--xl-white', '#fff', '#151b25'],
  ['--xl-border', '#d8dee8', '#273140'],
  ['--xl-border-dark', '#aab4c2', '#45536a'],
  ['--xl-text', '#172033', '#e6ebf3'],
  ['--xl-text-muted', '#5b6678', '#a3adbd'],
  ['--xl-text-subtle', '#8792a4', '#6d788c'],
  ['--xl-hover', '#eef4fa', '#1c2a3e'],
  ['--xl-red-bg', '#fff4f4', '#1e0a0a'],
  ['--xl-red-border', '#fbbcbc', '#5c1a1a'],
  ['--xl-red-text', '#b91c1c', '#f87171'],
  ['--xl-red-text-2', '#f87171', '#fca5a5'],
  ['--xl-red-bg-hover', '#fee2e2', '#2e1010'],
  ['--xl-amber-bg', '#fffbeb', '#1e1500'],
  ['--xl-amber-border', '#fcd34d', '#6b4a00'],
  ['--xl-amber-text', '#92400e', '#fcd34d'],
  ['--xl-amber-bg-2', '#fef3c7', '#2a1e00'],
  ['--xl-amber-border-2', '#f59e0b', '#9b6e00'],
  ['--xl-blue-text', '#284b72', '#9bbce1'],
  ['--xl-blue-bg-2', '#dce9f6', '#172640'],
  ['--bg-light', '#fbfbfb', '#172235'],
  ['--r-sm', '4px', '4px'],
  ['--r-md', '6px', '6px'],
  ['--r-lg', '8px', '8px'],
  ['--shadow-sm', '0 1px 2px #1720330f, 0 10px 24px #1720330a', '0 1px 3px #0006, 0 1px 2px #0000004d'],
  ['--shadow-md', '0 14px 32px #1720331a, 0 2px 8px #17203314', '0 2px 8px #0000008c, 0 1px 3px #0006'],
];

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

describe('design tokens', () => {
  beforeAll(installTokenSheet);
  afterEach(() => document.documentElement.removeAttribute('data-theme'));

  it('uses the light set before the appearance is known', () => {
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    for (const [name, light] of TOKENS) expect([name, tokenValue(name)]).toEqual([name, light]);
  });

  it('switches every token with data-theme on the root', () => {
    applyAppearance(true);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    for (const [name, , dark] of TOKENS) expect([name, tokenValue(name)]).toEqual([name, dark]);
    applyAppearance(false);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    for (const [name, light] of TOKENS) expect([name, tokenValue(name)]).toEqual([name, light]);
  });
});
