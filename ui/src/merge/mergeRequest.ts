// The arguments of `merge_and_export` for the page as it stands: one FileConfig per valid file in
// list order, and the ExportSettings of the current options. The "Result columns" section reads
// the same request, so what it shows is what this request makes the program write.
import { keptColumns } from '../columns/keptColumns';
import { columnsOf, takenBefore, validFiles } from '../presets/fileColumns';
import type { PageState } from '../state/pageState';
import type { ExportSettings, FileConfig, FileEntry, MergeRequest } from '../types';

export type MergeOptions = Pick<
  PageState,
  | 'direction'
  | 'keepUnmatched'
  | 'selectedUnmatched'
  | 'renameDuplicates'
  | 'skipDuplicateColumns'
  | 'joinColumns'
  | 'joinMatchedOnly'
  | 'matchedColumnOrder'
  | 'addSourceColumn'
  | 'format'
  | 'numbersAsNumbers'
> &
  Partial<Pick<PageState, 'splitSheets'>>;

// Each valid file's excluded columns as sent: the user's own, and, in a horizontal merge that
// skips duplicates, every column an earlier valid file already gives. Each name once.
export function excludedColumnsToSend(valid: FileEntry[], options: Pick<MergeOptions, 'direction' | 'skipDuplicateColumns'>): string[][] {
  const skipping = options.direction === 'horizontal' && options.skipDuplicateColumns;
  const taken = takenBefore(valid);
  return valid.map((file, i) => {
    const skipped = skipping ? columnsOf(file).filter((column) => taken[i].has(column)) : [];
    return [...new Set([...file.config.excludedColumns, ...skipped])];
  });
}

export function fileConfigsToSend(valid: FileEntry[], options: Pick<MergeOptions, 'direction' | 'skipDuplicateColumns'>): FileConfig[] {
  const excluded = excludedColumnsToSend(valid, options);
  return valid.map(({ config }, i) => ({
    path: config.path,
    sheetIndex: config.sheetIndex,
    headerRow: config.headerRow,
    columnMap: { ...config.columnMap },
    skipEmptyRows: config.skipEmptyRows,
    excludedColumns: excluded[i],
    ...(config.encoding !== undefined ? { encoding: config.encoding } : {}),
    ...(config.delimiter !== undefined ? { delimiter: config.delimiter } : {}),
  }));
}

// `files` gives a vertical merge its exact columns; without them the columns follow the options
// alone, as they did before the list existed.
export function exportSettings(
  options: MergeOptions,
  validCount: number,
  outputPath: string,
  files?: FileEntry[],
): ExportSettings {
  const vertical = options.direction === 'vertical';
  return {
    outputPath,
    format: options.format,
    includeHeader: true,
    deduplicate: false,
    mergeDirection: options.direction,
    keepUnmatched: options.keepUnmatched,
    selectedUnmatchedColumns: [...options.selectedUnmatched],
    renameDuplicates: options.renameDuplicates,
    skipDuplicateColumns: options.skipDuplicateColumns,
    // One entry per valid file, the empty text for none.
    joinColumns: Array.from({ length: validCount }, (_, i) => options.joinColumns[i] ?? ''),
    joinMatchedOnly: options.joinMatchedOnly,
    // Excluded matched names stay listed: the program passes over names the result lacks.
    columnOrder: vertical ? [...options.matchedColumnOrder] : [],
    strictColumnOrder: false,
    addSourceColumn: options.direction === 'vertical' && options.addSourceColumn === true,
    numbersAsNumbers: options.format === 'xlsx' && options.numbersAsNumbers === true,
    ...(vertical && files ? { keepColumns: keptColumns({ ...options, files }) } : {}),
    ...(options.format === 'xlsx' && options.splitSheets === true ? { splitSheets: true } : {}),
  };
}

export function buildMergeRequest(state: Pick<PageState, 'files'> & MergeOptions, outputPath: string): MergeRequest {
  const valid = validFiles(state.files);
  return {
    files: fileConfigsToSend(valid, state),
    settings: exportSettings(state, valid.length, outputPath, state.files),
  };
}
