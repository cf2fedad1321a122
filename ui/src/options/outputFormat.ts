// The default output format: it follows the format of the first valid file whenever that changes.
import type { OutputFormat } from '../types';

export const OUTPUT_FORMATS: { label: string; value: OutputFormat }[] = [
  { label: 'XLSX', value: 'xlsx' },
  { label: 'CSV', value: 'csv' },
  { label: 'TSV', value: 'tsv' },
  { label: 'TXT', value: 'txt' },
];

export function defaultFormatFor(fileFormat: string): OutputFormat {
  const lower = fileFormat.toLowerCase();
  return lower === 'csv' || lower === 'tsv' || lower === 'txt' ? lower : 'xlsx';
}

// `before` and `after` are the formats of the first valid file (null: none). The user's choice
// holds while that format stays the same.
export function formatAfterFilesChange(format: OutputFormat, before: string | null, after: string | null): OutputFormat {
  if (after === null || after === before) return format;
  return defaultFormatFor(after);
}
