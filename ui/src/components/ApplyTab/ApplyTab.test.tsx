import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { preset } from '../../testing/fileEntries';
import type { PresetDocument } from '../../types';
import { ApplyTab } from './ApplyTab';
import { columnGroups, optionFlags, summaryLine } from './applyTab';

const a = preset({ name: 'Monthly', format: 'xlsx', matchedColumnOrder: ['id', 'name'] });
const b = preset({
  name: 'MONTHLY-2',
  direction: 'horizontal',
  format: 'csv',
  joinColumns: ['id', ''],
  joinMatchedOnly: true,
  renameDuplicates: true,
  skipDuplicateColumns: false,
  fileColumns: [
    { filename: 'a.csv', includedColumns: ['id', 'name'] },
    { filename: 'b.csv', includedColumns: [] },
  ],
});
const c = preset({ name: 'Weekly', keepUnmatched: false });

function show(presets: PresetDocument[], handlers: Partial<Parameters<typeof ApplyTab>[0]> = {}) {
  const calls = { applied: [] as PresetDocument[], edited: [] as string[], deleted: [] as string[] };
  render(
    <ApplyTab
      presets={presets}
      onApply={async (doc) => {
        calls.applied.push(doc);
        return null;
      }}
      onEdit={(doc) => {
        calls.edited.push(doc.name);
        return null;
      }}
      onDelete={(name) => calls.deleted.push(name)}
      onOpenFolder={() => {}}
      {...handlers}
    />,
  );
  return calls;
}

const cardNames = () => screen.queryAllByRole('article').map((card) => card.getAttribute('aria-label'));
const select = (name: string) => screen.getByRole('combobox', { name }) as HTMLSelectElement;

afterEach(cleanup);

describe('card contents', () => {
  it.each<[PresetDocument, string]>([
    [a, 'vertical · XLSX · 2 cols'],
    [b, 'horizontal · CSV · join on: id · matched rows only'],
    [c, 'vertical · CSV'],
    [preset({ direction: 'horizontal', joinColumns: ['', 'x'] }), 'horizontal · CSV'],
  ])('summary of %#', (doc, line) => {
    expect(summaryLine(doc)).toBe(line);
  });

  it('option flags follow the direction', () => {
    expect(optionFlags(a)).toEqual(['Keep unmatched columns']);
    expect(optionFlags(c)).toEqual([]);
    expect(optionFlags(b)).toEqual(['Matched rows only', 'Rename duplicate columns']);
    expect(optionFlags({ ...b, keepUnmatched: true, joinMatchedOnly: false, renameDuplicates: false, skipDuplicateColumns: true })).toEqual([
      'Skip duplicate columns',
    ]);
    expect(optionFlags({ ...a, addSourceColumn: true, numbersAsNumbers: true })).toEqual([
      'Keep unmatched columns',
      'Add source file column',
      'Write numbers as numbers',
    ]);
  });

  it('column groups name the files and the join column of each', () => {
    expect(columnGroups(b)).toEqual([
      { label: 'Main file', filename: 'a.csv', columns: ['id', 'name'], joinColumn: 'id' },
      { label: 'File 2', filename: 'b.csv', columns: [], joinColumn: 'id' },
    ]);
  });
});

describe('apply tab', () => {
  it('without presets shows only the empty state', () => {
    show([]);
    expect(screen.getByText('No saved settings yet.')).toBeTruthy();
    expect(screen.getByText('Go to the Merge tab and click "Save settings" to save a configuration.')).toBeTruthy();
    expect(screen.queryByRole('combobox')).toBeNull();
  });

  it('search ignores letter case; no match names the text while the quick bar lists all', () => {
    show([a, b, c]);
    fireEvent.change(screen.getByRole('textbox', { name: 'Search settings' }), { target: { value: 'mon' } });
    expect(cardNames()).toEqual(['Monthly', 'MONTHLY-2']);
    fireEvent.change(screen.getByRole('textbox', { name: 'Search settings' }), { target: { value: 'zz' } });
    expect(cardNames()).toEqual([]);
    expect(screen.getByText('No settings match "zz"')).toBeTruthy();
    expect([...select('Preset').options].map((o) => o.value)).toEqual(['Monthly', 'MONTHLY-2', 'Weekly']);
  });

  it('the quick bar starts on the first preset; a choice takes its format; the run carries the chosen format', async () => {
    const calls = show([a, b]);
    expect([select('Preset').value, select('Format').value]).toEqual(['Monthly', 'xlsx']);
    fireEvent.change(select('Preset'), { target: { value: 'MONTHLY-2' } });
    expect(select('Format').value).toBe('csv');
    fireEvent.change(select('Format'), { target: { value: 'txt' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Merge & Save' })));
    expect(calls.applied.map((doc) => [doc.name, doc.format])).toEqual([['MONTHLY-2', 'txt']]);
  });

  it('a run shows "Merging…" while it runs and its message afterwards', async () => {
    let finish: (message: string | null) => void = () => {};
    show([a], { onApply: () => new Promise((resolve) => (finish = resolve)) });
    fireEvent.click(screen.getByRole('button', { name: 'Merge & Save' }));
    expect((screen.getByRole('button', { name: 'Merging…' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish('Columns do not match'));
    expect(screen.getByRole('alert').textContent).toBe('Columns do not match');
    fireEvent.change(select('Format'), { target: { value: 'csv' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('one card open at a time; Edit does not toggle; a refusal shows on its card until the next Edit', async () => {
    let refusal: string | null = 'Selected files do not match saved settings';
    const calls = show([a, b], { onEdit: () => refusal });
    const [first, second] = screen.getAllByRole('article');
    fireEvent.click(within(first).getByText('Monthly'));
    expect(within(first).getByText('Keep unmatched columns')).toBeTruthy();
    fireEvent.click(within(second).getByText('MONTHLY-2'));
    expect(within(first).queryByText('Keep unmatched columns')).toBeNull();
    expect(within(second).getByText(/^Main file —/)).toBeTruthy();
    expect(within(second).getByText('No columns selected')).toBeTruthy();
    expect(within(second).getByTitle('Join column').textContent).toBe('id');

    fireEvent.click(within(second).getByRole('button', { name: 'Edit' }));
    expect(within(second).getByText(/^Main file —/)).toBeTruthy();
    expect((await within(second).findByRole('alert')).textContent).toBe('Selected files do not match saved settings');
    refusal = null;
    fireEvent.click(within(second).getByRole('button', { name: 'Edit' }));
    await waitFor(() => expect(within(second).queryByRole('alert')).toBeNull());

    fireEvent.click(within(second).getByRole('button', { name: 'Delete' }));
    expect(calls.deleted).toEqual(['MONTHLY-2']);
  });

  it('a deleted quick-bar preset leaves the button without effect', async () => {
    const onApply = vi.fn(async () => null);
    const view = render(<ApplyTab presets={[a, b]} onApply={onApply} onEdit={() => null} onDelete={() => {}} onOpenFolder={() => {}} />);
    view.rerender(<ApplyTab presets={[b]} onApply={onApply} onEdit={() => null} onDelete={() => {}} onOpenFolder={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Merge & Save' })));
    expect(onApply).not.toHaveBeenCalled();
  });
});
