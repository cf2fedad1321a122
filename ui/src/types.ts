// Records that cross between page and core, as the core encodes them.

export interface ParsedFileMeta {
  path: string;
  filename: string;
  format: string;
  sheets: string[];
  rowCount: number;
  columns: string[];
  previewRows: string[][];
}

// A text file's encoding when the user named one; without it the byte-order mark decides, else UTF-8.
export type TextEncodingName = 'windows-1252' | 'latin-1' | 'utf-16le' | 'utf-16be';

export interface FileConfig {
  path: string;
  sheetIndex: number;
  headerRow: number;
  columnMap: Record<string, string>;
  skipEmptyRows: boolean;
  excludedColumns: string[];
  encoding?: TextEncodingName;
  // A text file's field separator when the user named one; without it the program detects it.
  delimiter?: string;
}

// The page's record of one listed file; a file without error is a valid file.
export interface FileEntry {
  meta: ParsedFileMeta;
  config: FileConfig;
  error: string | null;
  // Why reading the listed file again failed (another sheet, or the file gone since it was
  // listed); the row keeps what it showed.
  reprobeError?: string;
  // For a text file UTF-8 refused: the encoding its bytes read in, as the program suggested it.
  suggestedEncoding?: TextEncodingName;
  // The sheet's first rows while a header row below the first is chosen (for choosing again).
  firstRows?: string[][];
}

export type Direction = 'vertical' | 'horizontal';
export type OutputFormat = 'xlsx' | 'csv' | 'tsv' | 'txt';

// The columns one file gives a horizontal preset, by the file's name as probed.
export interface PresetFileColumns {
  filename: string;
  includedColumns: string[];
}

// What a preset keeps of one file's reading, by the file's name as probed: its column map and
// its named delimiter (each only when set).
export interface PresetFileSettings {
  filename: string;
  columnMap?: Record<string, string>;
  delimiter?: string;
}

// Which sheets of a workbook a preset lists, by the workbook's name as probed: the sheets' names
// in list order, and whether they were every sheet it had (a run then lists every sheet the
// workbook has by then).
export interface PresetWorkbookSheets {
  filename: string;
  sheets: string[];
  everySheet?: true;
}

// A saved merge configuration. Built and read by the page only; the core stores it as it is.
export interface PresetDocument {
  name: string;
  direction: Direction;
  keepUnmatched: boolean;
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  format: OutputFormat;
  matchedColumnOrder: string[];
  fileColumns: PresetFileColumns[];
  joinColumns: string[];
  joinMatchedOnly: boolean;
  fileOrder: string[];
  savedAt: string;
  // Written only when on; a document without them reads as off.
  addSourceColumn?: boolean;
  numbersAsNumbers?: boolean;
  // Written only when a file has a column map or a named delimiter.
  fileSettings?: PresetFileSettings[];
  // Written only when a workbook is listed with another sheet than its first, or more than once.
  workbookSheets?: PresetWorkbookSheets[];
  // Written by pages that send the exact columns of a vertical merge: a quick run writes what the
  // Merge tab shows. Absent in older documents, which quick-run as they always did.
  exactColumns?: boolean;
}

// How the input files are combined and where and how the result is written.
export interface ExportSettings {
  outputPath: string;
  format: OutputFormat;
  includeHeader: boolean;
  deduplicate: boolean;
  mergeDirection: Direction;
  keepUnmatched: boolean;
  selectedUnmatchedColumns: string[];
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  joinColumns: string[];
  joinMatchedOnly: boolean;
  columnOrder: string[];
  strictColumnOrder: boolean;
  // Vertical: a last column holding each row's file name.
  addSourceColumn: boolean;
  // XLSX: plain decimal texts written as number cells.
  numbersAsNumbers: boolean;
  // Vertical: exactly these columns, in this order (absent: by keepUnmatched and the selection).
  keepColumns?: string[];
  // XLSX: rows beyond one sheet continue on Sheet2, Sheet3, ... (absent: refused).
  splitSheets?: boolean;
}

// The arguments of `merge_and_export`.
export interface MergeRequest {
  files: FileConfig[];
  settings: ExportSettings;
}
