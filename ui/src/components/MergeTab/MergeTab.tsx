import type { FileEntry, OutputFormat } from '../../types';
import { ErrorBanner } from '../ErrorBanner/ErrorBanner';
import { MergeMethodCard, type MergeOptions } from '../MergeMethodCard/MergeMethodCard';
import { SaveAsCard } from '../SaveAsCard/SaveAsCard';
import { SaveSettingsPanel } from '../SaveSettingsPanel/SaveSettingsPanel';
import './MergeTab.css';

export interface SavePanelState {
  saveSettingsOpen: boolean;
  presetNameDraft: string;
  savedPresetName: string | null;
  presetSaveError: string | null;
}

interface MergeTabProps {
  // The valid files, in list order.
  files: FileEntry[];
  // All listed files' rows, failed ones counting 0.
  rowCount: number;
  options: MergeOptions;
  format: OutputFormat;
  isMerging: boolean;
  mergeError: string | null;
  savePanel: SavePanelState;
  onOptions: (changes: Partial<MergeOptions>) => void;
  onFormat: (format: OutputFormat) => void;
  onMerge: () => void;
  onSavePanel: (changes: Partial<SavePanelState>) => void;
  onSavePreset: (name: string) => void;
}

export function MergeTab(props: MergeTabProps) {
  const { files, savePanel, onSavePanel } = props;
  const several = files.length >= 2;
  return (
    <div className="mergeTab">
      {several && <MergeMethodCard files={files} {...props.options} onChange={props.onOptions} />}
      {several && (
        <SaveSettingsPanel
          open={savePanel.saveSettingsOpen}
          draft={savePanel.presetNameDraft}
          savedName={savePanel.savedPresetName}
          error={savePanel.presetSaveError}
          onOpen={() => onSavePanel({ saveSettingsOpen: true, presetSaveError: null })}
          onDraft={(presetNameDraft) => onSavePanel({ presetNameDraft })}
          onSave={props.onSavePreset}
          onCancel={() => onSavePanel({ saveSettingsOpen: false, presetNameDraft: '', presetSaveError: null })}
          onBannerDone={() => onSavePanel({ savedPresetName: null })}
        />
      )}
      {files.length >= 1 && (
        <SaveAsCard
          fileCount={files.length}
          rowCount={props.rowCount}
          format={props.format}
          isMerging={props.isMerging}
          onFormat={props.onFormat}
          onMerge={props.onMerge}
        />
      )}
      {props.mergeError !== null && <ErrorBanner message={props.mergeError} />}
    </div>
  );
}
