// What the Apply tab shows for the saved presets: the search, each card's summary line, option
// flags and column groups.
import { countOf } from '../../format/numbers';
import type { PresetDocument } from '../../types';

export function matchingPresets(presets: PresetDocument[], searchText: string): PresetDocument[] {
  const wanted = searchText.toLowerCase();
  return presets.filter((preset) => preset.name.toLowerCase().includes(wanted));
}

// The card's line under the name, without the saved date (drawn in its own colour).
export function summaryLine(preset: PresetDocument): string {
  const parts = [preset.direction, preset.format.toUpperCase()];
  if (preset.direction === 'horizontal') {
    if (preset.joinColumns[0]) parts.push(`join on: ${preset.joinColumns[0]}`);
    if (preset.joinMatchedOnly) parts.push('matched rows only');
  } else if (preset.matchedColumnOrder.length > 0) {
    parts.push(countOf(preset.matchedColumnOrder.length, 'col'));
  }
  return parts.join(' · ');
}

export function optionFlags(preset: PresetDocument): string[] {
  const flags =
    preset.direction === 'vertical'
      ? [preset.keepUnmatched && 'Keep unmatched columns', preset.addSourceColumn === true && 'Add source file column']
      : [
          preset.joinMatchedOnly && 'Matched rows only',
          preset.renameDuplicates && 'Rename duplicate columns',
          preset.skipDuplicateColumns && 'Skip duplicate columns',
        ];
  flags.push(preset.numbersAsNumbers === true && 'Write numbers as numbers');
  return flags.filter((flag): flag is string => typeof flag === 'string');
}

export interface ColumnGroup {
  label: string;
  filename: string;
  columns: string[];
  joinColumn: string;
}

export function columnGroups(preset: PresetDocument): ColumnGroup[] {
  return preset.fileColumns.map((entry, i) => ({
    label: i === 0 ? 'Main file' : `File ${i + 1}`,
    filename: entry.filename,
    columns: entry.includedColumns,
    joinColumn: preset.joinColumns[i] || preset.joinColumns[0] || '',
  }));
}
