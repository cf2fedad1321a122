import { preset } from '../../testing/fileEntries';
import { presetFileLines } from './presetFileLines';

describe('what a preset card says about the files', () => {
  it.each([
    ['nothing for a preset without file settings', preset({}), []],
    [
      'maps, a delimiter and sheets',
      preset({
        fileSettings: [{ filename: 'b.csv', columnMap: { customer_id: 'Customer ID' }, delimiter: '|' }],
        workbookSheets: [
          { filename: 'q1.xlsx', sheets: ['Feb', 'Mar'] },
          { filename: 'one.ods', sheets: ['Data'] },
          { filename: 'year.xlsx', sheets: ['Jan', 'Feb'], everySheet: true },
        ],
      }),
      [
        { filename: 'b.csv', text: 'customer_id → Customer ID · delimiter pipe' },
        { filename: 'q1.xlsx', text: 'sheets Feb, Mar' },
        { filename: 'one.ods', text: 'sheet Data' },
        { filename: 'year.xlsx', text: 'every sheet' },
      ],
    ],
  ])('%s', (_label, doc, expected) => {
    expect(presetFileLines(doc)).toEqual(expected);
  });
});
