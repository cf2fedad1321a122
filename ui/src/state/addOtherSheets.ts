import { invoke } from '../bridge';
import { newFileConfig } from '../intake/intake';
import { probeSheetArgs } from '../intake/reprobe';
import { otherSheets } from '../intake/sheets';
import type { FileEntry, ParsedFileMeta } from '../types';
import { fileActions, type StateChange } from './fileActions';

// "Add the other sheets": probes every sheet of the row's workbook that no row shows, one after
// another, and lists each as its own row after the workbook's rows. A sheet whose probe fails is
// listed with its message, like a file that failed.
export async function addOtherSheets(files: FileEntry[], index: number, apply: (change: StateChange) => void) {
  const file = files[index];
  const rows: FileEntry[] = [];
  for (const sheetIndex of otherSheets(files, index)) {
    const config = { ...newFileConfig(file.config.path), sheetIndex };
    try {
      const meta = await invoke<ParsedFileMeta>('probe_sheet', probeSheetArgs(file.config.path, { sheetIndex, headerRow: 0 }));
      rows.push({ meta, config, error: null });
    } catch (error) {
      rows.push({ meta: { ...file.meta, columns: [], previewRows: [], rowCount: 0 }, config, error: String(error) });
    }
  }
  if (rows.length > 0) apply(fileActions.addSheetRows(file.meta.path, rows));
}
