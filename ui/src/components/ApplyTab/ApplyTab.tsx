import { FolderOpen, LoaderCircle } from 'lucide-react';
import { useDeferredValue, useMemo, useState } from 'react';
import { OUTPUT_FORMATS } from '../../options/outputFormat';
import type { OutputFormat, PresetDocument } from '../../types';
import { matchingPresets } from './applyTab';
import { PresetCard } from './PresetCard';
import './ApplyTab.css';

interface ApplyTabProps {
  presets: PresetDocument[];
  // A quick run of the document (carrying the chosen format); gives the failure or refusal text.
  onApply: (preset: PresetDocument) => Promise<string | null>;
  // Takes the document over for editing; gives the refusal text.
  // A preset may have its files read again first (its sheets and delimiters): the answer can wait.
  onEdit: (preset: PresetDocument) => string | null | Promise<string | null>;
  onDelete: (name: string) => void;
  onOpenFolder: () => void;
}

// The tab keeps its own state only while it is shown: the parent mounts it anew each time.
export function ApplyTab({ presets, onApply, onEdit, onDelete, onOpenFolder }: ApplyTabProps) {
  const [expandedPreset, setExpandedPreset] = useState<string | null>(null);
  const [presetErrors, setPresetErrors] = useState<Record<string, string>>({});
  const [quickPreset, setQuickPreset] = useState(presets[0]?.name ?? '');
  const [quickFormat, setQuickFormat] = useState<OutputFormat>(presets[0]?.format ?? 'xlsx');
  const [running, setRunning] = useState(false);
  const [quickError, setQuickError] = useState<string | null>(null);
  const [searchText, setSearchText] = useState('');
  // The field shows each key at once; the cards follow when the page is free.
  const search = useDeferredValue(searchText);

  // Typing in the search field redraws the cards only once the search they show has changed.
  const list = useMemo(() => {
    const edit = async (preset: PresetDocument) => {
      const message = await onEdit(preset);
      setPresetErrors((errors) => {
        const { [preset.name]: _, ...others } = errors;
        return message === null ? others : { ...others, [preset.name]: message };
      });
    };
    const shown = matchingPresets(presets, search);
    return (
      <div className="applyTab-list">
        {shown.length === 0 && <div className="applyTab-noMatch">No settings match "{search}"</div>}
        {shown.map((preset) => (
          <PresetCard
            key={preset.name}
            preset={preset}
            expanded={expandedPreset === preset.name}
            error={presetErrors[preset.name] ?? null}
            onToggle={() => setExpandedPreset(expandedPreset === preset.name ? null : preset.name)}
            onEdit={() => edit(preset)}
            onDelete={() => onDelete(preset.name)}
          />
        ))}
      </div>
    );
  }, [presets, search, expandedPreset, presetErrors, onEdit, onDelete]);

  if (presets.length === 0) {
    return (
      <div className="applyTab-empty">
        <div className="applyTab-emptyTitle">No saved settings yet.</div>
        <div className="applyTab-emptyHint">Go to the Merge tab and click "Save settings" to save a configuration.</div>
      </div>
    );
  }

  const quickRun = async () => {
    const preset = presets.find((p) => p.name === quickPreset);
    if (!preset) return;
    setRunning(true);
    setQuickError(null);
    const message = await onApply({ ...preset, format: quickFormat });
    setRunning(false);
    setQuickError(message);
  };

  return (
    <div className="applyTab">
      <div className="applyTab-top">
        <div className="quickBar">
          <div className="quickBar-row">
            <select
              className="field quickBar-preset"
              aria-label="Preset"
              value={quickPreset}
              onChange={(event) => {
                const name = event.target.value;
                setQuickPreset(name);
                setQuickError(null);
                const chosen = presets.find((p) => p.name === name);
                if (chosen) setQuickFormat(chosen.format);
              }}
            >
              {/* A deleted preset stays chosen, without effect, until another is picked. */}
              {!presets.some((p) => p.name === quickPreset) && <option value={quickPreset} hidden />}
              {presets.map((preset) => (
                <option key={preset.name} value={preset.name}>
                  {preset.name}
                </option>
              ))}
            </select>
            <select
              className="field quickBar-format"
              aria-label="Format"
              value={quickFormat}
              onChange={(event) => {
                setQuickFormat(event.target.value as OutputFormat);
                setQuickError(null);
              }}
            >
              {OUTPUT_FORMATS.map(({ label, value }) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
            <button type="button" className="mergeButton quickBar-run" disabled={running || quickPreset === ''} onClick={quickRun}>
              {running ? (
                <>
                  <LoaderCircle size={13} className="mergeButton-spinner" aria-hidden="true" />
                  Merging…
                </>
              ) : (
                'Merge & Save'
              )}
            </button>
          </div>
          {quickError !== null && (
            <div className="quickBar-error" role="alert">
              {quickError}
            </div>
          )}
        </div>
        <div className="applyTab-search">
          <input
            className="field applyTab-searchField"
            aria-label="Search settings"
            placeholder="Search settings…"
            value={searchText}
            onChange={(event) => setSearchText(event.target.value)}
          />
          <button type="button" className="btn btn-icon applyTab-folder" title="Open settings folder" aria-label="Open settings folder" onClick={onOpenFolder}>
            <FolderOpen size={14} aria-hidden="true" />
          </button>
        </div>
      </div>
      {list}
    </div>
  );
}
