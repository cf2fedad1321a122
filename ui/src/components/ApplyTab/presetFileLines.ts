// What a preset card says about the files' reading: one line per file with a column map or a
// named delimiter, "b.csv: customer_id → Customer ID · delimiter pipe", and one per workbook whose
// sheets it lists, "sales.xlsx: sheets Jan, Feb" or "sales.xlsx: every sheet".
import { delimiterLabel } from '../../intake/delimiter';
import type { PresetDocument } from '../../types';

export function presetFileLines(preset: PresetDocument): { filename: string; text: string }[] {
  const files = (preset.fileSettings ?? []).map((entry) => {
    const parts = Object.entries(entry.columnMap ?? {}).map(([from, to]) => `${from} → ${to}`);
    if (entry.delimiter !== undefined) parts.push(`delimiter ${delimiterLabel(entry.delimiter)}`);
    return { filename: entry.filename, text: parts.join(' · ') };
  });
  const workbooks = (preset.workbookSheets ?? []).map((entry) => ({
    filename: entry.filename,
    text: entry.everySheet ? 'every sheet' : `${entry.sheets.length === 1 ? 'sheet' : 'sheets'} ${entry.sheets.join(', ')}`,
  }));
  return [...files, ...workbooks];
}
