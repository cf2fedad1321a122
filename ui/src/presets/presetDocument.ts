// The preset document: how the page builds it from its state, reads it back from a stored file,
// and tests it against the listed files. The core only stores these documents.
import type { PageState } from '../state/pageState';
import type { FileEntry, OutputFormat, PresetDocument, PresetFileColumns } from '../types';
import { columnsOf, takenBefore, validFiles } from './fileColumns';
import { presetFileSettings, readPresetFileSettings } from './presetFileSettings';
import { presetWorkbookSheets, readPresetWorkbookSheets } from './presetSheets';

// What a preset is built from: the options of the Merge tab and the listed files.
export type PresetSource = Pick<
  PageState,
  | 'files'
  | 'direction'
  | 'keepUnmatched'
  | 'renameDuplicates'
  | 'skipDuplicateColumns'
  | 'joinMatchedOnly'
  | 'joinColumns'
  | 'matchedColumnOrder'
  | 'format'
  | 'addSourceColumn'
  | 'numbersAsNumbers'
>;

export const NO_VALID_FILES = 'No valid files loaded.';
export const COLUMNS_DO_NOT_MATCH = 'Columns do not match';
export const FILES_DO_NOT_MATCH = 'Selected files do not match saved settings';

const FORMATS: readonly string[] = ['xlsx', 'csv', 'tsv', 'txt'];

export function savedAtToday(): string {
  return new Date().toLocaleDateString();
}

// Names excluded by any valid file: a vertical merge drops them from its result.
export function excludedByAnyFile(valid: FileEntry[]): Set<string> {
  return new Set(valid.flatMap((file) => file.config.excludedColumns));
}

function horizontalFileColumns(source: PresetSource, valid: FileEntry[]): PresetFileColumns[] {
  const before = takenBefore(valid);
  return valid.map((file, i) => {
    const join = source.joinColumns[i] || source.joinColumns[0] || null;
    const excluded = new Set(file.config.excludedColumns);
    const includedColumns = columnsOf(file).filter(
      (column) =>
        column === join || (!excluded.has(column) && !(source.skipDuplicateColumns && before[i].has(column))),
    );
    return { filename: file.meta.filename, includedColumns };
  });
}

// Builds the document saved under `name` (already trimmed) from the page's state.
export function buildPresetDocument(name: string, source: PresetSource, savedAt = savedAtToday()): PresetDocument {
  const valid = validFiles(source.files);
  const vertical = source.direction === 'vertical';
  const excluded = excludedByAnyFile(valid);
  const fileSettings = presetFileSettings(valid);
  const workbookSheets = presetWorkbookSheets(valid);
  return {
    name,
    direction: source.direction,
    keepUnmatched: source.keepUnmatched,
    renameDuplicates: source.renameDuplicates,
    skipDuplicateColumns: source.skipDuplicateColumns,
    format: source.format,
    matchedColumnOrder: vertical ? source.matchedColumnOrder.filter((column) => !excluded.has(column)) : [],
    fileColumns: vertical ? [] : horizontalFileColumns(source, valid),
    joinColumns: vertical ? [] : [...source.joinColumns],
    joinMatchedOnly: vertical ? false : source.joinMatchedOnly,
    fileOrder: valid.map((file) => file.meta.filename),
    savedAt,
    // Written only when on, so that a preset saved without them stays as it always was.
    ...(vertical && source.addSourceColumn ? { addSourceColumn: true } : {}),
    ...(source.numbersAsNumbers ? { numbersAsNumbers: true } : {}),
    ...(fileSettings ? { fileSettings } : {}),
    ...(workbookSheets ? { workbookSheets } : {}),
    ...(vertical ? { exactColumns: true } : {}),
  };
}

const isStringList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string');

function readFileColumns(value: unknown): PresetFileColumns[] | null {
  if (value === undefined) return [];
  if (!Array.isArray(value)) return null;
  const entries: PresetFileColumns[] = [];
  for (const entry of value) {
    if (typeof entry !== 'object' || entry === null) return null;
    const { filename, includedColumns } = entry as Record<string, unknown>;
    if (typeof filename !== 'string' || !isStringList(includedColumns)) return null;
    entries.push({ filename, includedColumns });
  }
  return entries;
}

// Reads a stored document. A document that lacks a member the page relies on, or holds one of the
// wrong kind, gives null: such a file is left out of the list rather than half understood.
export function readPresetDocument(value: unknown): PresetDocument | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const doc = value as Record<string, unknown>;
  const { name, direction, format, keepUnmatched, renameDuplicates, skipDuplicateColumns, matchedColumnOrder } = doc;
  if (typeof name !== 'string' || name.trim() === '') return null;
  if (direction !== 'vertical' && direction !== 'horizontal') return null;
  if (typeof format !== 'string' || !FORMATS.includes(format)) return null;
  if (typeof keepUnmatched !== 'boolean' || typeof renameDuplicates !== 'boolean') return null;
  if (typeof skipDuplicateColumns !== 'boolean' || !isStringList(matchedColumnOrder)) return null;
  const fileColumns = readFileColumns(doc.fileColumns);
  const joinColumns = doc.joinColumns ?? [];
  const fileOrder = doc.fileOrder ?? [];
  const joinMatchedOnly = doc.joinMatchedOnly ?? false;
  if (fileColumns === null || !isStringList(joinColumns) || !isStringList(fileOrder)) return null;
  if (typeof joinMatchedOnly !== 'boolean') return null;
  const { addSourceColumn = false, numbersAsNumbers = false, exactColumns = false } = doc;
  if (typeof addSourceColumn !== 'boolean' || typeof numbersAsNumbers !== 'boolean') return null;
  const fileSettings = readPresetFileSettings(doc.fileSettings);
  if (fileSettings === null) return null;
  if (typeof exactColumns !== 'boolean') return null;
  const workbookSheets = readPresetWorkbookSheets(doc.workbookSheets);
  if (workbookSheets === null) return null;
  return {
    name,
    direction,
    keepUnmatched,
    renameDuplicates,
    skipDuplicateColumns,
    format: format as OutputFormat,
    matchedColumnOrder,
    fileColumns,
    joinColumns,
    joinMatchedOnly,
    fileOrder,
    savedAt: typeof doc.savedAt === 'string' ? doc.savedAt : '',
    ...(addSourceColumn ? { addSourceColumn } : {}),
    ...(numbersAsNumbers ? { numbersAsNumbers } : {}),
    ...(fileSettings.length > 0 ? { fileSettings } : {}),
    ...(workbookSheets.length > 0 ? { workbookSheets } : {}),
    ...(exactColumns ? { exactColumns } : {}),
  };
}

export function normalizeFileName(name: string): string {
  return name.trim().toLowerCase();
}

// Puts the listed files in the order the preset was saved with; files it does not name follow in
// their current order.
export function orderFilesForPreset(doc: PresetDocument, files: FileEntry[]): FileEntry[] {
  const savedOrder =
    doc.fileOrder.length > 0
      ? doc.fileOrder
      : doc.fileColumns.map((entry) => entry.filename).filter((name) => name !== '');
  if (savedOrder.length === 0) return files;
  const taken = new Set<number>();
  const ordered: FileEntry[] = [];
  for (const saved of savedOrder) {
    const wanted = normalizeFileName(saved);
    const index = files.findIndex((file, i) => !taken.has(i) && normalizeFileName(file.meta.filename) === wanted);
    if (index < 0) continue;
    taken.add(index);
    ordered.push(files[index]);
  }
  return [...ordered, ...files.filter((_, i) => !taken.has(i))];
}

// Sets each valid file's exclusions from the columns a horizontal preset took of the file at its
// position.
export function applyPresetColumns(doc: PresetDocument, files: FileEntry[]): FileEntry[] {
  if (doc.direction !== 'horizontal' || doc.fileColumns.length === 0) return files;
  let validIndex = -1;
  return files.map((file) => {
    if (file.error !== null) return file;
    validIndex += 1;
    const entry = doc.fileColumns[validIndex];
    if (!entry) return file;
    const included = new Set(entry.includedColumns);
    const excludedColumns = columnsOf(file).filter((column) => !included.has(column));
    return { ...file, config: { ...file.config, excludedColumns } };
  });
}

// The first reason why the preset does not fit the valid files of the reordered list, or null.
export function checkPresetAgainstFiles(doc: PresetDocument, valid: FileEntry[]): string | null {
  if (valid.length === 0) return NO_VALID_FILES;
  if (doc.direction === 'vertical' && doc.matchedColumnOrder.length > 0) {
    const base = new Set(columnsOf(valid[0]));
    if (doc.matchedColumnOrder.some((column) => !base.has(column))) return COLUMNS_DO_NOT_MATCH;
  }
  if (doc.direction === 'horizontal') {
    for (const [i, entry] of doc.fileColumns.entries()) {
      const file = valid[i];
      if (!file) return FILES_DO_NOT_MATCH;
      const columns = new Set(columnsOf(file));
      if (entry.includedColumns.some((column) => !columns.has(column))) return COLUMNS_DO_NOT_MATCH;
    }
  }
  return null;
}
