import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { SAVED_BANNER_MS, SaveSettingsPanel } from './SaveSettingsPanel';

const saved: string[] = [];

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

  it('shows why a preset was not stored', () => {
    render(<Harness error="File name too long (os error 36)" />);
    expect(screen.getByRole('alert').textContent).toBe('File name too long (os error 36)');
  });
});
