import { Check } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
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
  // The name typed so far, handed up only when the panel goes while its field is open (another
  // tab is shown), so that it is there again on return. Typing itself stays inside the field:
  // each key redraws the field alone, not the page.
  onDraft: (draft: string) => void;
  onSave: (name: string) => void;
  onCancel: () => void;
  onBannerDone: () => void;
}

export function SaveSettingsPanel(props: SaveSettingsPanelProps) {
  const { open, draft, savedName, error, onOpen, onDraft, onSave, onCancel, onBannerDone } = props;
  const bannerDone = useRef(onBannerDone);
  bannerDone.current = onBannerDone;
  // Whether the page still has the field open: false once a save or "Cancel" closed it.
  const stillOpen = useRef(open);
  stillOpen.current = open;

  useEffect(() => {
    if (savedName === null) return;
    // The timer runs from the save, not from the latest redraw.
    const timer = setTimeout(() => bannerDone.current(), SAVED_BANNER_MS);
    return () => clearTimeout(timer);
  }, [savedName]);

  let content;
  if (open) {
    content = <PresetNameField initial={draft} stillOpen={stillOpen} onSave={onSave} onCancel={onCancel} onLeave={onDraft} />;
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

interface PresetNameFieldProps {
  initial: string;
  stillOpen: { current: boolean };
  onSave: (name: string) => void;
  onCancel: () => void;
  onLeave: (draft: string) => void;
}

// The name field with its buttons. The field holds the text it is typed (a key redraws nothing
// but the field, unless it empties or fills it); the page hears of it on "Save", or when the
// field goes while the page still has it open.
function PresetNameField({ initial, stillOpen, onSave, onCancel, onLeave }: PresetNameFieldProps) {
  const input = useRef<HTMLInputElement>(null);
  const draft = useRef(initial);
  const first = useRef(initial);
  const [hasName, setHasName] = useState(initial.trim() !== '');
  const leave = useRef(onLeave);
  leave.current = onLeave;
  const save = () => {
    const name = draft.current.trim();
    if (name !== '') onSave(name);
  };

  useEffect(() => {
    input.current?.focus();
    return () => {
      if (stillOpen.current && draft.current !== first.current) leave.current(draft.current);
    };
  }, [stillOpen]);

  return (
    <div className="saveSettings-field">
      <input
        ref={input}
        className="field saveSettings-input"
        aria-label="Settings name"
        placeholder="Settings name…"
        defaultValue={initial}
        onChange={(event) => {
          draft.current = event.target.value;
          setHasName(draft.current.trim() !== '');
        }}
        onKeyDown={(event) => {
          if (event.key === 'Enter') save();
          if (event.key === 'Escape') onCancel();
        }}
      />
      <button type="button" className="btn btn-fill" disabled={!hasName} onClick={save}>
        Save
      </button>
      <button type="button" className="btn btn-accent" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}
