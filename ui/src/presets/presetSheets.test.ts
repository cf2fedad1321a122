import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { planSheetRows, presetWorkbookSheets, readPresetWorkbookSheets } from './presetSheets';

const MONTHS = ['Jan', 'Feb', 'Mar'];
const sheet = (filename: string, sheetIndex: number, sheets = MONTHS): FileEntry => {
  const file = entry(filename, ['Customer ID']);
  return { ...file, meta: { ...file.meta, sheets }, config: { ...file.config, sheetIndex } };
};

describe('the sheets a preset keeps', () => {
  it.each([
    ['a workbook showing its first sheet keeps nothing', [sheet('a.xlsx', 0), entry('b.csv', ['x'])], undefined],
    ['another sheet than the first, by name', [sheet('a.xlsx', 1)], [{ filename: 'a.xlsx', sheets: ['Feb'] }]],
    ['two of three sheets, in list order', [sheet('a.xlsx', 2), entry('b.csv', ['x']), sheet('a.xlsx', 0)], [{ filename: 'a.xlsx', sheets: ['Mar', 'Jan'] }]],
    ['every sheet', [sheet('a.xlsx', 0), sheet('a.xlsx', 1), sheet('a.xlsx', 2)], [{ filename: 'a.xlsx', sheets: MONTHS, everySheet: true }]],
    ['one workbook of one sheet is no choice', [sheet('a.ods', 0, ['Only'])], undefined],
  ])('%s', (_label, files, expected) => {
    expect(presetWorkbookSheets(files)).toEqual(expected);
  });

  it('reads back what it writes, and refuses a malformed member', () => {
    const saved = presetWorkbookSheets([sheet('a.xlsx', 1), sheet('a.xlsx', 2)]);
    expect(readPresetWorkbookSheets(JSON.parse(JSON.stringify(saved)))).toEqual(saved);
    expect(readPresetWorkbookSheets(undefined)).toEqual([]);
    for (const bad of [{}, [{ filename: 'a.xlsx' }], [{ filename: 'a.xlsx', sheets: ['Jan'], everySheet: 'yes' }]]) {
      expect(readPresetWorkbookSheets(bad)).toBeNull();
    }
  });

  it('plans the saved sheets where the workbook was listed, keeping rows already listed', () => {
    const listed = [entry('b.csv', ['x']), sheet('a.xlsx', 2, ['Jan', 'Feb', 'Mar', 'Apr']), entry('c.csv', ['x'])];
    const plan = planSheetRows([{ filename: 'A.XLSX', sheets: ['Mar', 'Apr'] }], listed);
    expect(plan).toEqual([{ file: listed[0] }, { file: listed[1] }, { path: '/data/a.xlsx', sheetIndex: 3, like: listed[1] }, { file: listed[2] }]);
    expect(planSheetRows([{ filename: 'a.xlsx', sheets: ['May'] }], listed)).toEqual({
      message: 'a.xlsx has no sheet named "May": choose its sheets on the Merge tab and save the settings again.',
    });
  });
});
