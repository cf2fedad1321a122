import { entry, exclusions, names } from '../testing/fileEntries';
import { fileIsListed, presetIsListed, removedAt, removedFilesText, restoreAt } from './undo';

const [a, b, c, d] = ['a.csv', 'b.csv', 'c.csv', 'd.csv'].map((name) => entry(name, ['id', 'x'], { excluded: [name] }));

describe('restoring removed files', () => {
  it.each([
    ['one from the middle', [a, b, c], [1], [a, c], ['a.csv', 'b.csv', 'c.csv']],
    ['all of them (Clear all), with one added since', [a, b, c], [0, 1, 2], [d], ['a.csv', 'b.csv', 'c.csv', 'd.csv']],
    ['the last, after the list shrank', [a, b, c], [2], [a], ['a.csv', 'c.csv']],
    ['one added again meanwhile stays once', [a, b], [0, 1], [b], ['a.csv', 'b.csv']],
  ])('%s', (_, before, indexes, now, expected) => {
    const removed = removedAt(before, indexes);
    expect(names(restoreAt(now, removed, fileIsListed))).toEqual(expected);
  });

  it('brings back each file with its own choices, and counts what it says it removed', () => {
    const removed = removedAt([a, b, c], [0, 2]);
    expect(exclusions(restoreAt([b], removed, fileIsListed))).toEqual([['a.csv'], ['b.csv'], ['c.csv']]);
    expect(removedFilesText(removed)).toBe('Removed 2 files');
    expect(removedFilesText(removedAt([a, b], [1]))).toBe('Removed b.csv');
    expect(removedAt([a], [-1])).toEqual([]);
  });

  it('a deleted preset comes back at its place unless one stored in the same file was saved since', () => {
    const p = (name: string) => ({ name }) as never;
    const removed = removedAt([p('A'), p('B?'), p('C')], [1]);
    expect(restoreAt([p('A'), p('C')], removed, presetIsListed)).toEqual([p('A'), p('B?'), p('C')]);
    expect(restoreAt([p('A'), p('B_')], removed, presetIsListed)).toEqual([p('A'), p('B_')]);
  });
});
