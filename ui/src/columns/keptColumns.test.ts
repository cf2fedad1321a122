import { initialPageState, type PageState } from '../state/pageState';
import { withFiles } from '../state/fileUpkeep';
import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { selectionLine, unmatchedChips } from './chips';
import { verticalExclusions } from './exclusions';
import { keptColumns, selectionAfterFilesChange } from './keptColumns';
import { resultColumns } from './resultColumns';

// Three months: March lacks Region; February adds Discount, March adds Notes.
const jan = entry('jan.csv', ['Date', 'Region', 'Sales Rep', 'Amount']);
const feb = entry('feb.csv', ['Date', 'Region', 'Sales Rep', 'Amount', 'Discount']);
const mar = entry('mar.csv', ['Date', 'Sales Rep', 'Amount', 'Notes']);
const months = [jan, feb, mar];
const matched = ['Date', 'Region', 'Sales Rep', 'Amount'];

const listed = (files: FileEntry[], options: Partial<PageState> = {}): PageState =>
  withFiles({ ...initialPageState(), ...options }, files);

describe('the columns a vertical merge keeps are the chips shown as included', () => {
  it.each<[string, Partial<PageState>, string[]]>([
    ['None: every matched column, Region too although March lacks it', { selectedUnmatched: [] }, matched],
    ['All', { selectedUnmatched: ['Discount', 'Notes'] }, [...matched, 'Discount', 'Notes']],
    ['one chosen', { selectedUnmatched: ['Notes'] }, [...matched, 'Notes']],
    ['unmatched columns off: the selection plays no part', { keepUnmatched: false, selectedUnmatched: ['Notes'] }, matched],
    ['a selected name no file has any more', { selectedUnmatched: ['Gone', 'Notes'] }, [...matched, 'Notes']],
    ['the user order of the matched chips', { matchedColumnOrder: ['Amount', 'Date', 'Region', 'Sales Rep'], selectedUnmatched: [] }, ['Amount', 'Date', 'Region', 'Sales Rep']],
  ])('%s', (_, options, expected) => {
    const state = { ...listed(months), ...options };
    expect(keptColumns(state)).toEqual(expected);
    // "Result columns" reads the request built from the same list.
    expect(resultColumns(state).map((item) => item.col)).toEqual(expected);
    // The selection line counts what is written.
    if (state.keepUnmatched) {
      const chips = unmatchedChips(['Discount', 'Notes'], verticalExclusions(state.files), state.selectedUnmatched);
      const written = expected.filter((column) => !matched.includes(column)).length;
      expect(selectionLine(chips)).toBe(`${written} of 2 unmatched columns will be included`);
    }
  });

  it('leaves out every excluded chip, matched or unmatched', () => {
    const files = months.map((file) => ({ ...file, config: { ...file.config, excludedColumns: ['Region', 'Notes'] } }));
    const state = { ...listed(files), selectedUnmatched: ['Discount', 'Notes'] };
    expect(keptColumns(state)).toEqual(['Date', 'Sales Rep', 'Amount', 'Discount']);
    const chips = unmatchedChips(['Discount', 'Notes'], verticalExclusions(files), state.selectedUnmatched);
    expect(chips.map((chip) => chip.state)).toEqual(['selected', 'excluded']);
  });
});

describe('the unmatched selection as files come and go', () => {
  it('selects new unmatched columns while every one is selected, from the first file on', () => {
    let state = listed([jan]);
    state = withFiles(state, [jan, feb]);
    expect(state.selectedUnmatched).toEqual(['Discount']);
    state = withFiles(state, months);
    expect(state.selectedUnmatched).toEqual(['Discount', 'Notes']);
  });

  it('keeps the user choice once a column is left out, and after None', () => {
    expect(selectionAfterFilesChange([], [jan, feb], months)).toEqual([]);
    const left = selectionAfterFilesChange(['Notes'], [jan, feb, mar], [jan, feb, mar, entry('apr.csv', ['Date', 'Tax'])]);
    expect(left).toEqual(['Notes']);
  });
});
