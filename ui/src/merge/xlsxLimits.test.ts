import { describe, expect, it } from 'vitest';
import { initialPageState, type PageState } from '../state/pageState';
import { withFiles } from '../state/fileUpkeep';
import { entry } from '../testing/fileEntries';
import { estimatedRows, xlsxWarning } from './xlsxLimits';

const file = (name: string, rows: number, columns = ['id', 'name']) => entry(name, columns, { rows });

function stateOf(files: ReturnType<typeof file>[], options: Partial<PageState> = {}): PageState {
  // The format is chosen once the files are listed (listing a CSV first preselects CSV).
  return { ...withFiles(initialPageState(), files), format: 'xlsx', ...options };
}

describe('rows a merge will write, as far as the probes tell', () => {
  const big = file('a.csv', 600_000);
  const other = file('b.csv', 500_000);
  it.each([
    ['vertical: every file stacked', {}, { rows: 1_100_000, basis: 'stacked' }],
    ['left join: at least the first file', { direction: 'horizontal', joinColumns: ['id', 'id'] }, { rows: 600_000, basis: 'leftJoin' }],
    ['inner join: not known', { direction: 'horizontal', joinColumns: ['id', 'id'], joinMatchedOnly: true }, null],
    ['by position: the rows line up', { direction: 'horizontal', joinColumns: ['', ''] }, { rows: 600_000, basis: 'position' }],
  ] as const)('%s', (_, options, expected) => {
    expect(estimatedRows(stateOf([big, other], options as Partial<PageState>))).toEqual(expected);
  });
});

describe('the warning next to the format choice', () => {
  it('says the rows with the header and the limit, only beyond it and only for XLSX', () => {
    const fits = [file('a.csv', 1_000_000), file('b.csv', 48_575)];
    expect(xlsxWarning(stateOf(fits))).toBeNull();
    const over = [file('a.csv', 1_000_000), file('b.csv', 48_576)];
    expect(xlsxWarning(stateOf(over))).toEqual({
      text: `The files hold ${(1_048_576).toLocaleString()} rows: with the header, more than the ${(1_048_576).toLocaleString()} rows an XLSX sheet holds. Save as CSV, or choose "Continue on new sheets".`,
      canSplit: true,
    });
    expect(xlsxWarning(stateOf(over, { format: 'csv' }))).toBeNull();
    expect(xlsxWarning(stateOf(over, { splitSheets: true }))?.text).toMatch(/, so they continue on further sheets \(Sheet2, Sheet3, …\), each under the header\.$/);
  });

  it("says where a left join's count comes from", () => {
    const state = stateOf([file('a.csv', 2_000_000), file('b.csv', 3)], { direction: 'horizontal', joinColumns: ['id', 'id'] });
    expect(xlsxWarning(state)?.text).toContain(`The first file holds ${(2_000_000).toLocaleString()} rows, and a left join keeps every one: with the header`);
  });

  it('offers no split for too many columns', () => {
    const wide = Array.from({ length: 16_385 }, (_, i) => `c${i}`);
    expect(xlsxWarning(stateOf([file('a.csv', 1, wide)]))).toEqual({
      text: `${(16_385).toLocaleString()} columns: more than the ${(16_384).toLocaleString()} an XLSX sheet holds. Save as CSV, or leave columns out.`,
      canSplit: false,
    });
  });
});
