import { horizontalChips, matchedChips, moveItem, selectionLine, toggledSelection, unmatchedChips } from './chips';
import { beyondThreshold, nearestChip, rowAtHeight } from './pointer';

describe('column chips', () => {
  it('matched chips say what a click does', () => {
    expect(matchedChips(['id', 'name'], new Set(['name']))).toEqual([
      { column: 'id', excluded: false, tooltip: 'Click to exclude · drag to reorder' },
      { column: 'name', excluded: true, tooltip: 'Click to include · drag to reorder' },
    ]);
  });

  it('unmatched chips: excluded wins over selected', () => {
    expect(unmatchedChips(['a', 'b', 'c'], new Set(['c']), ['b', 'c']).map((chip) => [chip.state, chip.label, chip.tooltip])).toEqual([
      ['available', 'a', 'Click to include'],
      ['selected', '✓ b', 'Click to exclude'],
      ['excluded', 'c', 'Click to include'],
    ]);
    expect(toggledSelection(['b'], 'a')).toEqual(['b', 'a']);
    expect(toggledSelection(['b', 'a'], 'b')).toEqual(['a']);
  });

  // The line counts the chips shown as selected, never the names kept in the selection.
  it.each<[string, string[], string[], string[], string]>([
    ['one of one', ['zip'], [], ['zip'], '1 of 1 unmatched column will be included'],
    ['none selected', ['city', 'zip'], [], [], '0 of 2 unmatched columns will be included'],
    ['a selected name no file has any more', ['region', 'city'], [], ['region', 'gone'], '1 of 2 unmatched columns will be included'],
    ['a selected chip crossed out', ['a', 'b'], ['b'], ['a', 'b'], '1 of 2 unmatched columns will be included'],
    ['every one', ['a', 'b', 'c'], [], ['c', 'b', 'a'], '3 of 3 unmatched columns will be included'],
  ])('selection line: %s', (_, unmatched, excluded, selected, text) => {
    expect(selectionLine(unmatchedChips(unmatched, new Set(excluded), selected))).toBe(text);
  });

  it('horizontal chips: skipped only while skipping duplicates, else excluded or included', () => {
    const chips = (skip: boolean) => horizontalChips(['id', 'city', 'name'], ['city', 'id'], new Set(['id', 'name']), skip).map((chip) => chip.tooltip);
    expect(chips(true)).toEqual(['Skipped (duplicate)', 'Click to include', 'Skipped (duplicate)']);
    expect(chips(false)).toEqual(['Click to include', 'Click to include', 'Click to exclude']);
  });

  it.each<[number, number, string[]]>([
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [1, 1, ['a', 'b', 'c']],
    [0, 5, ['a', 'b', 'c']],
  ])('moving %i to %i', (from, to, expected) => {
    expect(moveItem(['a', 'b', 'c'], from, to)).toEqual(expected);
  });
});

describe('pointer rules', () => {
  it('a press becomes a drag beyond 4 px, measured in a straight line', () => {
    const press = { x: 10, y: 10 };
    expect(beyondThreshold(press, { x: 13, y: 10 })).toBe(false);
    expect(beyondThreshold(press, { x: 14, y: 10 })).toBe(false);
    expect(beyondThreshold(press, { x: 13, y: 13 })).toBe(true);
    expect(beyondThreshold(press, { x: 15, y: 10 })).toBe(true);
  });

  it('the target chip has the nearest centre; the earlier one on a tie', () => {
    const boxes = [
      { left: 0, top: 0, width: 120, height: 20 },
      { left: 124, top: 0, width: 120, height: 20 },
      { left: 0, top: 24, width: 120, height: 20 },
    ];
    expect(nearestChip({ x: 200, y: 30 }, boxes)).toBe(1);
    expect(nearestChip({ x: 30, y: 30 }, boxes)).toBe(2);
    expect(nearestChip({ x: 122, y: 10 }, boxes)).toBe(0);
    expect(nearestChip({ x: 0, y: 0 }, [])).toBe(null);
  });

  it('the target row holds the pointer height; between and beyond rows the last target stays', () => {
    const rows = [
      { left: 0, top: 0, width: 300, height: 30 },
      { left: 0, top: 31, width: 300, height: 30 },
    ];
    expect(rowAtHeight(40, rows, 0)).toBe(1);
    expect(rowAtHeight(30.5, rows, 1)).toBe(1);
    expect(rowAtHeight(500, rows, null)).toBe(null);
  });
});

describe('moving a chip outside the list', () => {
  const items = ['a', 'b', 'c'];
  it.each([
    [1, 1],
    [-1, 1],
    [3, 1],
    [1, -1],
    [1, 3],
  ])('from %i to %i leaves the list as it is', (from, to) => {
    expect(moveItem(items, from, to)).toBe(items);
  });
});
