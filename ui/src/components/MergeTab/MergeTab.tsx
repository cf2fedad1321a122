import { useState } from 'react';
import { useMergePreview } from '../../state/useMergePreview';
import type { XlsxWarning } from '../../merge/xlsxLimits';
import type { FileEntry, MergeRequest, OutputFormat } from '../../types';
import { ErrorBanner } from '../ErrorBanner/ErrorBanner';
import { MergeMethodCard, type MergeOptions } from '../MergeMethodCard/MergeMethodCard';
import { MergePreviewPanel } from '../MergePreview/MergePreview';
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
  numbersAsNumbers: boolean;
  xlsxWarning?: XlsxWarning | null;
  splitSheets?: boolean;
  isMerging: boolean;
  mergeError: string | null;
  savePanel: SavePanelState;
  // What "Merge & Save" would send now, the output path aside: the preview shows its result.
  previewRequest: MergeRequest;
  onOptions: (changes: Partial<MergeOptions>) => void;
  onFormat: (format: OutputFormat) => void;
  onNumbersAsNumbers: (on: boolean) => void;
  onSplitSheets?: (on: boolean) => void;
  onMerge: () => void;
  onSavePanel: (changes: Partial<SavePanelState>) => void;
  onSavePreset: (name: string) => void;
}

export function MergeTab(props: MergeTabProps) {
  const { files, savePanel, onSavePanel } = props;
  const several = files.length >= 2;
  const [previewOpen, setPreviewOpen] = useState(false);
  const preview = useMergePreview(props.previewRequest, previewOpen && files.length >= 1);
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
          numbersAsNumbers={props.numbersAsNumbers}
          onNumbersAsNumbers={props.onNumbersAsNumbers}
          xlsxWarning={props.xlsxWarning}
          splitSheets={props.splitSheets}
          onSplitSheets={props.onSplitSheets}
          onMerge={props.onMerge}
          previewOpen={previewOpen}
          onPreview={() => setPreviewOpen((open) => !open)}
        />
      )}
      {previewOpen && files.length >= 1 && <MergePreviewPanel view={preview} onClose={() => setPreviewOpen(false)} />}
      {props.mergeError !== null && <ErrorBanner message={props.mergeError} />}
    </div>
  );
}
