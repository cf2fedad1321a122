// What a preset has a listed file read again with before it takes the list over: the workbooks'
// saved sheets (each a row of its own) and the text files' saved delimiters, so that the columns
// it is checked against and merges are the ones those choices give.
import { newFileConfig } from '../intake/intake';
import { withReprobed, type SheetChoice } from '../intake/reprobe';
import type { FileEntry, ParsedFileMeta, PresetDocument } from '../types';
import { orderFilesForPreset } from './presetDocument';
import { presetFileSettingsTargets } from './presetFileSettings';
import { planSheetRows } from './presetSheets';

// Reads one listed file with a choice (the program's probe_sheet); rejects with its message.
export type Probe = (path: string, choice: SheetChoice) => Promise<ParsedFileMeta>;

export type PreparedFiles = { files: FileEntry[]; message?: undefined } | { message: string; files?: undefined };

const TEXT_FORMATS = ['csv', 'tsv', 'txt'];

async function probed(probe: Probe, file: FileEntry, choice: SheetChoice): Promise<ParsedFileMeta | { message: string }> {
  try {
    return await probe(file.meta.path, choice);
  } catch (error) {
    return { message: `${file.meta.filename}: ${String(error)}` };
  }
}

// The list, in the preset's order, with the saved sheets listed and the saved delimiters read
// with; or the first reason it cannot be (a saved sheet the workbook lacks, a failed reading).
export async function preparePresetFiles(doc: PresetDocument, files: FileEntry[], probe: Probe): Promise<PreparedFiles> {
  const plan = planSheetRows(doc.workbookSheets, files);
  if ('message' in plan) return plan;
  const rows: FileEntry[] = [];
  for (const row of plan) {
    if ('file' in row) {
      rows.push(row.file);
      continue;
    }
    const meta = await probed(probe, row.like, { sheetIndex: row.sheetIndex, headerRow: 0 });
    if ('message' in meta) return meta;
    rows.push({ meta, config: { ...newFileConfig(row.path), sheetIndex: row.sheetIndex }, error: null });
  }
  let ordered = orderFilesForPreset(doc, rows);
  const entries = doc.fileSettings ?? [];
  const targets = presetFileSettingsTargets(entries, ordered);
  for (const [e, index] of targets.entries()) {
    const { delimiter } = entries[e];
    const file = ordered[index];
    if (index < 0 || delimiter === undefined || file.config.delimiter === delimiter) continue;
    if (!TEXT_FORMATS.includes(file.meta.format.toLowerCase())) continue;
    const { sheetIndex, headerRow, encoding } = file.config;
    const choice: SheetChoice = { sheetIndex, headerRow, encoding, delimiter };
    const meta = await probed(probe, file, choice);
    if ('message' in meta) return meta;
    ordered = withReprobed(ordered, file.meta.path, choice, { meta }, sheetIndex);
  }
  return { files: ordered };
}
