// Reading the files of a kept session again, one after another as the intake does, each with
// the choices it had (sheet, header row, encoding). A file that is gone, or fails otherwise, is
// listed as failed and keeps its choices.
import { rowNoteFor } from '../state/rowNotes';
import type { FileConfig, FileEntry, ParsedFileMeta } from '../types';
import { substituteMeta } from './intake';
import { probeSheetArgs } from './reprobe';

export type SheetProbe = (args: ReturnType<typeof probeSheetArgs>) => Promise<ParsedFileMeta>;

async function restoredEntry(config: FileConfig, probe: SheetProbe): Promise<FileEntry> {
  let meta: ParsedFileMeta;
  try {
    meta = await probe(probeSheetArgs(config.path, config));
  } catch (error) {
    return { meta: substituteMeta(config.path), config, error: rowNoteFor(String(error)) };
  }
  if (config.headerRow === 0) return { meta, config, error: null };
  // The rows above the chosen header, so that the header row can be chosen again.
  let firstRows: string[][] = [];
  try {
    const top = await probe(probeSheetArgs(config.path, { ...config, headerRow: 0 }));
    if (top.columns.length > 0) firstRows = [top.columns, ...top.previewRows];
  } catch {
    // Without them the row offers no header choice; the file itself was read.
  }
  return { meta, config, error: null, firstRows };
}

export async function probeSavedFiles(configs: FileConfig[], probe: SheetProbe): Promise<FileEntry[]> {
  const entries: FileEntry[] = [];
  for (const config of configs) entries.push(await restoredEntry(config, probe));
  return entries;
}
