import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App } from '../../App';
import { setTransport } from '../../bridge';
import { StubTransport } from '../../bridge/stub';
import type { ParsedFileMeta } from '../../types';

const meta = (columns: string[], rowCount: number): ParsedFileMeta => ({
  path: '/data/book.xlsx',
  filename: 'book.xlsx',
  format: 'xlsx',
  sheets: ['Cover', 'Data'],
  rowCount,
  columns,
  previewRows: [],
});

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

// Lists one two-sheet workbook through a window drop; `probeSheet` answers the sheet choice.
async function listBook(probeSheet: (args: Record<string, unknown>) => unknown) {
  const transport = new StubTransport({
    'store.load': () => null,
    'store.get': () => null,
    migrate_presets_from_store: () => null,
    load_all_presets: () => [],
    parse_file: () => meta(['Title'], 1),
    probe_sheet: probeSheet,
  });
  setTransport(transport);
  render(<App />);
  await act(async () => {});
  await waitFor(() => expect(transport.listenerCount).toBe(2));
  act(() => transport.emit({ event: 'drag-drop', payload: { type: 'drop', paths: ['/data/book.xlsx'] } }));
  await screen.findByRole('combobox', { name: 'Sheet' });
  return transport;
}

describe('sheet choice in the file list', () => {
  it('probes the chosen sheet and shows its counts', async () => {
    const transport = await listBook(() => meta(['id', 'name', 'city'], 1234));
    expect(screen.getByTestId('file-row').textContent).toContain(' · 1 row · 1 col');
    fireEvent.change(screen.getByRole('combobox', { name: 'Sheet' }), { target: { value: '1' } });
    await waitFor(() => expect(screen.getByTestId('file-row').textContent).toContain(' · 1,234 rows · 3 cols'));
    expect(transport.calls.find((call) => call.name === 'probe_sheet')?.args).toEqual({
      path: '/data/book.xlsx',
      sheetIndex: 1,
      headerRow: 0,
    });
    expect((screen.getByRole('combobox', { name: 'Sheet' }) as HTMLSelectElement).value).toBe('1');
  });

  it('keeps the row and shows the message when the probe fails', async () => {
    await listBook(() => {
      throw 'Could not read sheet \'Data\': broken';
    });
    fireEvent.change(screen.getByRole('combobox', { name: 'Sheet' }), { target: { value: '1' } });
    await screen.findByText(/Could not read sheet 'Data': broken/);
    expect(screen.getByTestId('file-row').textContent).toContain(' · 1 row · 1 col');
    expect((screen.getByRole('combobox', { name: 'Sheet' }) as HTMLSelectElement).value).toBe('0');
  });
});

describe('header row choice in the file list', () => {
  it('probes with the chosen header row and still offers the first rows', async () => {
    const titled = { ...meta(['Sales report'], 2), path: '/data/t.csv', filename: 't.csv', format: 'csv', sheets: ['Sheet1'] };
    const transport = new StubTransport({
      'store.load': () => null,
      'store.get': () => null,
      migrate_presets_from_store: () => null,
      load_all_presets: () => [],
      parse_file: () => ({ ...titled, previewRows: [['region;total'], ['N;1']] }),
      probe_sheet: () => ({ ...titled, rowCount: 1, columns: ['region', 'total'], previewRows: [['N', '1']] }),
    });
    setTransport(transport);
    render(<App />);
    await act(async () => {});
    await waitFor(() => expect(transport.listenerCount).toBe(2));
    act(() => transport.emit({ event: 'drag-drop', payload: { type: 'drop', paths: ['/data/t.csv'] } }));
    const choice = await screen.findByRole('combobox', { name: 'Header row' });
    expect(screen.queryByRole('combobox', { name: 'Sheet' })).toBeNull();
    fireEvent.change(choice, { target: { value: '1' } });
    await waitFor(() => expect(screen.getByTestId('file-row').textContent).toContain(' · 1 row · 2 cols'));
    expect(transport.calls.find((call) => call.name === 'probe_sheet')?.args).toEqual({ path: '/data/t.csv', sheetIndex: 0, headerRow: 1 });
    const after = screen.getByRole('combobox', { name: 'Header row' }) as HTMLSelectElement;
    expect(after.value).toBe('1');
    expect([...after.options].map((option) => option.textContent)).toEqual(['Row 1: Sales report', 'Row 2: region;total', 'Row 3: N;1', 'Other row…']);

    // Further down: "Other row…" opens the row number, which Enter applies; the number stays in
    // view beside "Row 12" while that row is the header.
    expect(screen.queryByRole('spinbutton', { name: 'Header row number' })).toBeNull();
    fireEvent.change(after, { target: { value: 'other' } });
    const number = screen.getByRole('spinbutton', { name: 'Header row number' });
    expect(screen.getByRole('group', { name: 'Header row' }).textContent).toContain('Row');
    fireEvent.change(number, { target: { value: '12' } });
    fireEvent.keyDown(number, { key: 'Enter' });
    await waitFor(() => expect(transport.calls.filter((call) => call.name === 'probe_sheet').at(-1)?.args).toEqual({ path: '/data/t.csv', sheetIndex: 0, headerRow: 11 }));
    await waitFor(() => expect((screen.getByRole('combobox', { name: 'Header row' }) as HTMLSelectElement).value).toBe('11'));
    expect((screen.getByRole('spinbutton', { name: 'Header row number' }) as HTMLInputElement).value).toBe('12');
  });
});
