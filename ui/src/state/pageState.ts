// The working state the page holds while it is open. Nothing here persists except through the
// appearance setting and the preset files.
import type { MergeJob } from '../merge/progress';
import type { Direction, FileEntry, OutputFormat, PresetDocument } from '../types';
import type { Tab } from './tabs';

export type { Direction, OutputFormat };

export interface PageState {
  files: FileEntry[];
  isDraggingOver: boolean;
  direction: Direction;
  keepUnmatched: boolean;
  selectedUnmatched: string[];
  renameDuplicates: boolean;
  skipDuplicateColumns: boolean;
  joinMatchedOnly: boolean;
  joinColumns: string[];
  matchedColumnOrder: string[];
  addSourceColumn: boolean;
  format: OutputFormat;
  numbersAsNumbers: boolean;
  // XLSX: rows beyond one sheet continue on further sheets instead of refusing the merge.
  splitSheets: boolean;
  isMerging: boolean;
  lastOutputPath: string | null;
  mergeError: string | null;
  // The merge running now (its progress), and a neutral note about the last one.
  mergeJob: MergeJob | null;
  mergeNotice: string | null;
  activeTab: Tab;
  presets: PresetDocument[];
  saveSettingsOpen: boolean;
  presetNameDraft: string;
  savedPresetName: string | null;
  // Why the last preset save was not stored, shown in the save panel.
  presetSaveError: string | null;
  pendingPaths: Set<string>;
  // Files whose probe has not answered yet, as received: the list shows them as "Reading…" rows.
  readingPaths: readonly string[];
  darkMode: boolean;
}

export function initialPageState(): PageState {
  return {
    files: [],
    isDraggingOver: false,
    direction: 'vertical',
    keepUnmatched: true,
    selectedUnmatched: [],
    renameDuplicates: false,
    skipDuplicateColumns: true,
    joinMatchedOnly: false,
    joinColumns: [],
    matchedColumnOrder: [],
    addSourceColumn: false,
    format: 'xlsx',
    numbersAsNumbers: false,
    splitSheets: false,
    isMerging: false,
    lastOutputPath: null,
    mergeError: null,
    mergeJob: null,
    mergeNotice: null,
    activeTab: 'merge',
    presets: [],
    saveSettingsOpen: false,
    presetNameDraft: '',
    savedPresetName: null,
    presetSaveError: null,
    pendingPaths: new Set(),
    readingPaths: [],
    darkMode: false,
  };
}
