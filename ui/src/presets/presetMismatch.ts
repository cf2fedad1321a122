// Why a preset does not fit the listed files, in the user's terms: which file lacks which
// columns, or how many files the preset was saved for, and what to change. Follows the refusal
// that checkPresetAgainstFiles gave, on the same reordered valid files.
import { withPageNote } from '../state/rowNotes';
import { countOf } from '../format/numbers';
import type { FileEntry, PresetDocument } from '../types';
import { columnsOf, validFiles } from './fileColumns';
import {
  applyPresetColumns,
  checkPresetAgainstFiles,
  COLUMNS_DO_NOT_MATCH,
  FILES_DO_NOT_MATCH,
  orderFilesForPreset,
} from './presetDocument';

// At most this many names are spelled out; the rest are counted.
const NAMED = 4;

export function columnList(names: string[]): string {
  const shown = names.slice(0, NAMED).map((name) => `"${name}"`);
  const more = names.length - shown.length;
  const listed = more > 0 ? [...shown, `${more} more`] : shown;
  return listed.length > 1 ? `${listed.slice(0, -1).join(', ')} and ${listed.at(-1)}` : listed[0];
}

const plural = (count: number, word: string) => countOf(count, word);
const THE_WAY_OUT = 'or set up the merge on the Merge tab and save the settings again.';

// The file of `valid` that lacks columns the preset needs, and those columns.
function lackingFile(doc: PresetDocument, valid: FileEntry[]): { index: number; missing: string[]; savedAs?: string } | null {
  if (doc.direction === 'vertical') {
    const base = new Set(columnsOf(valid[0]));
    return { index: 0, missing: doc.matchedColumnOrder.filter((column) => !base.has(column)) };
  }
  for (const [index, entry] of doc.fileColumns.entries()) {
    const columns = new Set(columnsOf(valid[index]));
    const missing = entry.includedColumns.filter((column) => !columns.has(column));
    if (missing.length > 0) return { index, missing, savedAs: entry.filename };
  }
  return null;
}

// The line that follows a refusal, or null when the preset fits (or no file is valid, which the
// refusal itself says).
export function presetMismatchNote(doc: PresetDocument, valid: FileEntry[]): string | null {
  const refusal = checkPresetAgainstFiles(doc, valid);
  if (refusal === FILES_DO_NOT_MATCH) {
    const saved = doc.fileColumns.map((entry) => entry.filename).filter((name) => name !== '');
    const names = saved.length > 0 ? ` (${saved.join(', ')})` : '';
    return (
      `These settings were saved for ${plural(doc.fileColumns.length, 'file')}${names}; ` +
      `${plural(valid.length, 'valid file')} ${valid.length === 1 ? 'is' : 'are'} listed. ` +
      `List ${plural(doc.fileColumns.length, 'file')}, ${THE_WAY_OUT}`
    );
  }
  if (refusal !== COLUMNS_DO_NOT_MATCH) return null;
  const lacking = lackingFile(doc, valid);
  if (lacking === null) return null;
  const file = valid[lacking.index];
  const position = doc.direction === 'vertical' ? 'the first file' : `file ${lacking.index + 1}`;
  const saved = lacking.savedAs !== undefined && lacking.savedAs !== file.meta.filename ? ` (saved from "${lacking.savedAs}")` : '';
  const them = lacking.missing.length === 1 ? 'this column' : 'these columns';
  return (
    `"${file.meta.filename}", ${position}${saved}, has no ${lacking.missing.length === 1 ? 'column' : 'columns'} ` +
    `${columnList(lacking.missing)}. Use a file with ${them} there, ${THE_WAY_OUT}`
  );
}

// A refusal of `doc` for the listed `files` (as the take-over gave it), with that line under it.
export function explainedRefusal(refusal: string, doc: PresetDocument, files: FileEntry[]): string {
  const ordered = applyPresetColumns(doc, orderFilesForPreset(doc, files));
  return withPageNote(refusal, presetMismatchNote(doc, validFiles(ordered)));
}
