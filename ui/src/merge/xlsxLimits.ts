// What an XLSX sheet cannot hold, said before the merge: the rows a merge will write as far as
// the probes tell (a vertical merge stacks every file's rows; a left join keeps at least every
// row of the first file; placed by position, the files' rows line up; an inner join may keep any
// number), and the columns of the result. The program refuses such a workbook before it writes.
import { resultColumns } from '../columns/resultColumns';
import { formatCount } from '../format/numbers';
import { validFiles } from '../presets/fileColumns';
import type { FileEntry } from '../types';
import type { MergeOptions } from './mergeRequest';

export const XLSX_MAX_ROWS = 1048576; // the header row included
export const XLSX_MAX_COLUMNS = 16384;
export const SPLIT_SHEETS_LABEL = 'Continue on new sheets';

// Where the count comes from: the files' rows stacked, the first file's rows that a left join
// keeps (more when keys repeat), or the rows that files placed side by side share. Blank rows the
// merge skips are counted, as the file list counts them.
export type RowBasis = 'stacked' | 'leftJoin' | 'position';

export interface RowEstimate {
  rows: number; // data rows, the header not counted
  basis: RowBasis;
}

// The data rows the merge will write, or null when the probes cannot tell.
export function estimatedRows(state: { files: FileEntry[] } & MergeOptions): RowEstimate | null {
  const valid = validFiles(state.files);
  if (valid.length === 0) return null;
  if (state.direction === 'vertical') {
    return { rows: valid.reduce((sum, file) => sum + file.meta.rowCount, 0), basis: 'stacked' };
  }
  const joining = state.joinColumns.length > 0 && state.joinColumns[0] !== '';
  if (joining && state.joinMatchedOnly) return null;
  return { rows: valid[0].meta.rowCount, basis: joining ? 'leftJoin' : 'position' };
}

export interface XlsxWarning {
  text: string;
  // Whether continuing on new sheets makes the result fit.
  canSplit: boolean;
}

function rowsSentence(estimate: RowEstimate): string {
  const rows = formatCount(estimate.rows);
  if (estimate.basis === 'stacked') return `The files hold ${rows} rows`;
  if (estimate.basis === 'leftJoin') return `The first file holds ${rows} rows, and a left join keeps every one`;
  return `The files hold ${rows} rows each`;
}

// The warning next to the format choice, or null when the result fits one sheet (or the format
// is not XLSX).
export function xlsxWarning(state: { files: FileEntry[] } & MergeOptions): XlsxWarning | null {
  if (state.format !== 'xlsx') return null;
  const columns = resultColumns(state).length;
  if (columns > XLSX_MAX_COLUMNS) {
    return {
      text: `${formatCount(columns)} columns: more than the ${formatCount(XLSX_MAX_COLUMNS)} an XLSX sheet holds. Save as CSV, or leave columns out.`,
      canSplit: false,
    };
  }
  const estimate = estimatedRows(state);
  if (estimate === null || columns === 0) return null;
  if (estimate.rows + 1 <= XLSX_MAX_ROWS) return null; // the header takes a row
  const limit = `${rowsSentence(estimate)}: with the header, more than the ${formatCount(XLSX_MAX_ROWS)} rows an XLSX sheet holds`;
  const text =
    state.splitSheets === true
      ? `${limit}, so they continue on further sheets (Sheet2, Sheet3, …), each under the header.`
      : `${limit}. Save as CSV, or choose "${SPLIT_SHEETS_LABEL}".`;
  return { text, canSplit: true };
}
