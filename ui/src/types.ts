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

export interface FileConfig {
  path: string;
  sheetIndex: number;
  headerRow: number;
  columnMap: Record<string, string>;
  skipEmptyRows: boolean;
  excludedColumns: string[];
}

// The page's record of one listed file; a file without error is a valid file.
export interface FileEntry {
  meta: ParsedFileMeta;
  config: FileConfig;
  error: string | null;
}

// A preset document is built and read by the page only; the core stores it as it is.
export type PresetDocument = Record<string, unknown> & { name?: string };
