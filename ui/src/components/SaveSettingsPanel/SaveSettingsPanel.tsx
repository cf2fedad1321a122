import { Check } from 'lucide-react';
import { useEffect, useRef } from 'react';
import './SaveSettingsPanel.css';

export const SAVED_BANNER_MS = 2500;

interface SaveSettingsPanelProps {
  open: boolean;
  draft: string;
  // The name just saved: the banner shows while it is set.
  savedName: string | null;
  // Why the last save was not stored, as the program answered it.
  error: string | null;
  onOpen: () => void;
  onDraft: (draft: string) => void;
  onSave: (name: string) => void;
  onCancel: () => void;
  onBannerDone: () => void;
}

export function SaveSettingsPanel(props: SaveSettingsPanelProps) {
  const { open, draft, savedName, error, onOpen, onDraft, onSave, onCancel, onBannerDone } = props;
  const input = useRef<HTMLInputElement>(null);
  const bannerDone = useRef(onBannerDone);
  bannerDone.current = onBannerDone;
  const name = draft.trim();

  useEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  useEffect(() => {
    if (savedName === null) return;
    // The timer runs from the save, not from the latest redraw.
    const timer = setTimeout(() => bannerDone.current(), SAVED_BANNER_MS);
    return () => clearTimeout(timer);
  }, [savedName]);

  let content;
  if (open) {
    content = (
      <div className="saveSettings-field">
        <input
          ref={input}
          className="field saveSettings-input"
          aria-label="Settings name"
          placeholder="Settings name…"
          value={draft}
          onChange={(event) => onDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' && name !== '') onSave(name);
            if (event.key === 'Escape') onCancel();
          }}
        />
        <button type="button" className="btn btn-fill" disabled={name === ''} onClick={() => onSave(name)}>
          Save
        </button>
        <button type="button" className="btn btn-accent" onClick={onCancel}>
          Cancel
        </button>
      </div>
    );
  } else if (savedName !== null) {
    content = (
      <div className="saveSettings-saved" role="status">
        <Check size={13} strokeWidth={3} aria-hidden="true" />
        <span>
          Saved as <strong>{savedName}</strong>
        </span>
      </div>
    );
  } else {
    content = (
      <button type="button" className="btn btn-accent" onClick={onOpen}>
        Save settings
      </button>
    );
  }

  return (
    <section className="mergeSettingsPanel" aria-label="Save Current Settings">
      <div className="saveSettings-row">
        <span className="saveSettings-label">Save Current Settings</span>
        {content}
      </div>
      {error !== null && (
        <div className="saveSettings-error" role="alert">
          {error}
        </div>
      )}
    </section>
  );
}
