import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App } from '../App';
import { setTransport } from '../bridge';
import { StubTransport } from '../bridge/stub';
import type { ParsedFileMeta } from '../types';
import { FILE_NOT_FOUND } from './rowNotes';
import { SESSION_FILE, SESSION_KEY } from './session';

const meta = (path: string, columns: string[]): ParsedFileMeta => ({
  path,
  filename: path.slice(path.lastIndexOf('/') + 1),
  format: 'csv',
  sheets: ['Sheet1'],
  rowCount: 2,
  columns,
  previewRows: [],
});

// The page against a store service that keeps each store file's members apart, and probes that
// know two files; /d/gone.csv is not there.
function start(kept?: unknown) {
  const files = new Map<string, Record<string, unknown>>([[SESSION_FILE, kept === undefined ? {} : { [SESSION_KEY]: kept }]]);
  const members = (args: Record<string, unknown>) => {
    const path = String(args.path);
    if (!files.has(path)) files.set(path, {});
    return files.get(path)!;
  };
  const probe = (args: Record<string, unknown>) => {
    const path = String(args.path);
    if (path.endsWith('gone.csv')) throw 'Could not read file: No such file or directory (os error 2)';
    return meta(path, path.endsWith('a.csv') ? ['id', 'name'] : ['id', 'city']);
  };
  const transport = new StubTransport({
    'store.load': () => null,
    'store.get': (args) => members(args)[String(args.key)] ?? null,
    'store.set': (args) => void (members(args)[String(args.key)] = args.value),
    'store.save': () => null,
    migrate_presets_from_store: () => null,
    load_all_presets: () => [],
    'dialog.open': () => ['/d/a.csv', '/d/b.csv'],
    parse_file: probe,
    probe_sheet: probe,
  });
  setTransport(transport);
  const sessionWrites = () =>
    transport.calls.filter((call) => call.name === 'store.set' && call.args.path === SESSION_FILE && call.args.value !== kept);
  return { transport, sessionWrites };
}

async function renderApp() {
  render(<App />);
  await act(async () => {});
}

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

describe('the last session', () => {
  const kept = {
    files: [
      { path: '/d/a.csv', sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: ['name'] },
      { path: '/d/gone.csv', sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] },
      { path: '/d/b.csv', sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] },
    ],
    options: { direction: 'horizontal', format: 'tsv', keepUnmatched: false },
  };

  it('is offered at start when one was kept; restoring lists its files again, a gone one marked as such', async () => {
    const { transport, sessionWrites } = start(kept);
    await renderApp();
    expect(transport.calls.find((call) => call.name === 'store.set')?.args).toMatchObject({ path: SESSION_FILE, untilCleanExit: true });
    fireEvent.click(screen.getByRole('button', { name: 'Restore the last session (3 files)' }));
    await waitFor(() => expect(screen.getAllByTestId('file-row')).toHaveLength(3));
    expect(transport.calls.filter((call) => call.name === 'probe_sheet').map((call) => call.args.path)).toEqual(['/d/a.csv', '/d/gone.csv', '/d/b.csv']);
    const rows = screen.getAllByTestId('file-row');
    expect(rows[1].textContent).toContain(FILE_NOT_FOUND);
    expect(screen.queryByRole('button', { name: /Restore the last session/ })).toBeNull();
    expect(screen.getByRole('radio', { name: 'Horizontally' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('radio', { name: 'TSV' }).getAttribute('aria-checked')).toBe('true');
    // The restored state is kept again, still only until a clean exit.
    await waitFor(() => expect(sessionWrites()).not.toHaveLength(0), { timeout: 2000 });
    expect(sessionWrites().at(-1)!.args).toMatchObject({ untilCleanExit: true, value: { files: [{ excludedColumns: ['name'] }, {}, {}] } });
  });

  it('the offer writes nothing while it stands, goes when dismissed, and is withdrawn by files of the user', async () => {
    const { sessionWrites } = start(kept);
    await renderApp();
    await act(() => new Promise((resolve) => setTimeout(resolve, 500)));
    expect(sessionWrites()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('button', { name: /Restore the last session/ })).toBeNull();

    cleanup();
    start(kept);
    await renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'Add files' }));
    await waitFor(() => expect(screen.getAllByTestId('file-row')).toHaveLength(2));
    expect(screen.queryByRole('button', { name: /Restore the last session/ })).toBeNull();
  });

  it('nothing kept: nothing offered, and the work is kept as it changes', async () => {
    const { sessionWrites } = start();
    await renderApp();
    expect(screen.queryByRole('button', { name: /Restore the last session/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Add files' }));
    await waitFor(() => expect(sessionWrites()).not.toHaveLength(0), { timeout: 2000 });
    expect(sessionWrites().at(-1)!.args.value).toMatchObject({ files: [{ path: '/d/a.csv' }, { path: '/d/b.csv' }], options: { direction: 'vertical' } });
  });
});
