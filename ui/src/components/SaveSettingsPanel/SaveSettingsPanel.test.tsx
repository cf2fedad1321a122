import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { SAVED_BANNER_MS, SaveSettingsPanel } from './SaveSettingsPanel';

const saved: string[] = [];
const drafts: string[] = [];

function Harness({ error = null }: { error?: string | null }) {
  const [open, setOpen] = useState(false);
  const [draft, setDraft] = useState('');
  const [savedName, setSavedName] = useState<string | null>(null);
  return (
    <SaveSettingsPanel
      open={open}
      draft={draft}
      savedName={savedName}
      error={error}
      onOpen={() => setOpen(true)}
      onDraft={setDraft}
      onSave={(name) => {
        saved.push(name);
        setOpen(false);
        setDraft('');
        setSavedName(name);
      }}
      onCancel={() => {
        setOpen(false);
        setDraft('');
      }}
      onBannerDone={() => setSavedName(null)}
    />
  );
}

const field = () => screen.getByRole('textbox', { name: 'Settings name' });

afterEach(() => {
  cleanup();
  saved.length = 0;
  drafts.length = 0;
  vi.useRealTimers();
});

describe('save current settings panel', () => {
  it('opens with the focus in the field; a blank name cannot be saved', () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    expect(document.activeElement).toBe(field());
    expect(field().getAttribute('placeholder')).toBe('Settings name…');
    fireEvent.change(field(), { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(saved).toEqual([]);
  });

  it('Enter saves the trimmed name and shows the banner for 2500 ms', () => {
    vi.useFakeTimers();
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    fireEvent.change(field(), { target: { value: '  Monthly ' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(saved).toEqual(['Monthly']);
    expect(screen.getByRole('status').textContent).toBe('Saved as Monthly');
    act(() => vi.advanceTimersByTime(SAVED_BANNER_MS - 1));
    expect(screen.queryByRole('status')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('button', { name: 'Save settings' })).toBeTruthy();
  });

  it('Escape closes and empties the field without saving', () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    fireEvent.change(field(), { target: { value: 'x' } });
    fireEvent.keyDown(field(), { key: 'Escape' });
    expect(saved).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    expect((field() as HTMLInputElement).value).toBe('');
  });

  it('keeps the typed name to itself until the panel goes while open, and shows it again on return', () => {
    // Stands for the Merge tab: hidden and shown again keeps the page's state, not the panel's.
    function Page() {
      const [shown, setShown] = useState(true);
      return (
        <>
          <button type="button" onClick={() => setShown((s) => !s)}>
            Switch tab
          </button>
          <HarnessKeepingState shown={shown} />
        </>
      );
    }
    let pageDraft = '';
    let pageOpen = false;
    function HarnessKeepingState({ shown }: { shown: boolean }) {
      const [, redraw] = useState(0);
      if (!shown) return null;
      return (
        <SaveSettingsPanel
          open={pageOpen}
          draft={pageDraft}
          savedName={null}
          error={null}
          onOpen={() => {
            pageOpen = true;
            redraw((n) => n + 1);
          }}
          onDraft={(text) => {
            drafts.push(text);
            pageDraft = text;
          }}
          onSave={() => {}}
          onCancel={() => {
            pageOpen = false;
            pageDraft = '';
            redraw((n) => n + 1);
          }}
          onBannerDone={() => {}}
        />
      );
    }
    render(<Page />);
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    for (const text of ['W', 'We', 'Wee', 'Week']) fireEvent.change(field(), { target: { value: text } });
    expect(drafts).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Switch tab' }));
    expect(drafts).toEqual(['Week']);
    fireEvent.click(screen.getByRole('button', { name: 'Switch tab' }));
    expect((field() as HTMLInputElement).value).toBe('Week');
    // Closed by "Cancel": nothing is handed up, and the field opens empty.
    fireEvent.change(field(), { target: { value: 'Weekly' } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save settings' }));
    expect((field() as HTMLInputElement).value).toBe('');
    expect(drafts).toEqual(['Week']);
  });

  it('shows why a preset was not stored', () => {
    render(<Harness error="File name too long (os error 36)" />);
    expect(screen.getByRole('alert').textContent).toBe('File name too long (os error 36)');
  });
});
