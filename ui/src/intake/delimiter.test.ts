import { expect, it } from 'vitest';
import { buildMergeRequest } from '../merge/mergeRequest';
import { withFiles } from '../state/fileUpkeep';
import { initialPageState } from '../state/pageState';
import { entry } from '../testing/fileEntries';
import { delimiterChoiceValue, isUsableDelimiter } from './delimiter';
import { headerRowOptions, probeSheetArgs, withReprobed } from './reprobe';

it('a named delimiter re-probes the file, stays with its row and travels with the merge', () => {
  expect(probeSheetArgs('/d/x.txt', { sheetIndex: 0, headerRow: 0 })).toEqual({ path: '/d/x.txt', sheetIndex: 0, headerRow: 0 });
  expect(probeSheetArgs('/d/x.txt', { sheetIndex: 0, headerRow: 2, delimiter: '|' })).toEqual({
    path: '/d/x.txt',
    sheetIndex: 0,
    headerRow: 2,
    delimiter: '|',
  });
  const file = entry('x.txt', ['Order ID|Note']);
  const [chosen] = withReprobed([file], file.meta.path, { sheetIndex: 0, headerRow: 0, delimiter: '|' }, {
    meta: { ...file.meta, columns: ['Order ID', 'Note'] },
  });
  expect(chosen.config.delimiter).toBe('|');
  const request = buildMergeRequest({ ...withFiles(initialPageState(), [chosen, entry('y.csv', ['Order ID'])]) }, '/o.csv');
  expect(request.files.map((config) => config.delimiter)).toEqual(['|', undefined]);
  expect(request.files.map((config) => 'delimiter' in config)).toEqual([true, false]);
  // Back to detection: the member goes.
  const [detected] = withReprobed([chosen], file.meta.path, { sheetIndex: 0, headerRow: 0 }, { meta: file.meta });
  expect('delimiter' in detected.config).toBe(false);
});

it.each([
  [undefined, ''],
  ['|', '|'],
  ['\t', '\t'],
  ['#', 'other'],
])('the choice shows %j as %j', (delimiter, value) => {
  expect(delimiterChoiceValue(delimiter)).toBe(value);
});

it('accepts one ASCII character other than a quote or a line break', () => {
  expect(['#', ' ', '|'].every(isUsableDelimiter)).toBe(true);
  expect(['', '"', '\n', '¦', '##'].some(isUsableDelimiter)).toBe(false);
});

it('the header choice offers the first rows and the chosen row further down (row 12)', () => {
  const rows = [['Title'], ['a', 'b']];
  expect(headerRowOptions(rows, 11).map((option) => [option.value, option.text])).toEqual([
    ['0', 'Row 1: Title'],
    ['1', 'Row 2: a | b'],
    ['11', 'Row 12'],
  ]);
  expect(headerRowOptions(rows, 1)).toHaveLength(2);
});
