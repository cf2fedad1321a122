// The file intake, file list, column analysis and result columns as the user meets them on the
// page, with the program stood in for by a stub.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App } from '../../App';
import { setTransport } from '../../bridge';
import { StubTransport } from '../../bridge/stub';
import { placeBoxes } from '../../testing/pointerEvents';
import type { ParsedFileMeta } from '../../types';

const meta = (path: string, columns: string[], rowCount = 2): ParsedFileMeta => ({
  path,
  filename: path.split('/').pop()!,
  format: path.split('.').pop()!.toLowerCase(),
  sheets: ['Sheet1'],
  rowCount,
  columns,
  previewRows: [],
});

// Files the stub probes: a path maps to its columns and row count, or to an error text.
type Probe = { columns: string[]; rows?: number } | string;

function stub(probes: Record<string, Probe>, extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const transport = new StubTransport({
    'store.load': () => null,
    'store.get': () => null,
    migrate_presets_from_store: () => null,
    load_all_presets: () => [],
    parse_file: (args) => {
      const probe = probes[String(args.path)];
      if (typeof probe === 'string') throw probe;
      return meta(String(args.path), probe.columns, probe.rows);
    },
    ...extra,
  });
  setTransport(transport);
  return transport;
}

async function renderPage() {
  render(<App />);
  await act(async () => {});
}

// One listener for drag and drop, one for files opened with the program.
async function drop(transport: StubTransport, paths: string[]) {
  await waitFor(() => expect(transport.listenerCount).toBe(2));
  await act(async () => transport.emit({ event: 'drag-drop', payload: { type: 'drop', paths } }));
}

const rows = () => screen.queryAllByTestId('file-row');
// A row's text, without its choices (sheet, header row with its caption, delimiter, encoding).
const rowTexts = () =>
  rows().map((row) => {
    const copy = row.cloneNode(true) as HTMLElement;
    copy.querySelectorAll('select, .fileList-caption').forEach((choice) => choice.remove());
    return copy.textContent;
  });
const resultLabels = () => screen.queryAllByTestId('result-column').map((chip) => chip.textContent);

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

describe('file intake', () => {
  it('probes dropped files one after another and lists each as soon as it answered, failed ones in red', async () => {
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const transport = stub(
      {
        '/d/a.csv': { columns: Array.from({ length: 12 }, (_, i) => `c${i}`), rows: 1234567 },
        '/d/bad.xlsx': 'Could not open \'/d/bad.xlsx\': not a zip archive',
        '/d/t.tsv': { columns: ['id\tname\t\tcity'], rows: 0 },
        '/d/empty.csv': { columns: [], rows: 3 },
      },
      {},
    );
    const probe = transport['handlers'].parse_file;
    transport.on('parse_file', async (args) => {
      if (args.path === '/d/empty.csv') await gate;
      return probe(args);
    });
    await renderPage();
    await drop(transport, ['/d/a.csv', '/d/bad.xlsx', '/d/report.pdf', '/d/folder', '/d/t.tsv', '/D/A.CSV', '/d/empty.csv']);

    expect(transport.calls.filter((c) => c.name === 'parse_file').map((c) => c.args.path)).toEqual(['/d/a.csv', '/d/bad.xlsx', '/d/t.tsv', '/d/empty.csv']);
    // Each file is listed as soon as its own probe answered; the one still being read says so.
    expect(rowTexts()).toEqual([
      'CSVa.csv · 1,234,567 rows · 12 cols',
      "?bad.xlsx — Could not open '/d/bad.xlsx': not a zip archive",
      'TSVt.tsv · 0 rows · 1 col',
    ]);
    expect(screen.getAllByTestId('reading-row').map((row) => row.textContent)).toEqual(['…empty.csv · Reading…']);
    await act(async () => release());
    expect(screen.queryAllByTestId('reading-row')).toEqual([]);

    expect(rowTexts()).toEqual([
      'CSVa.csv · 1,234,567 rows · 12 cols',
      "?bad.xlsx — Could not open '/d/bad.xlsx': not a zip archive",
      'TSVt.tsv · 0 rows · 1 col',
      'CSVempty.csv · 3 rows',
    ]);
    expect(rows()[1].classList.contains('is-failed')).toBe(true);
    expect(screen.getByRole('heading', { name: 'Files (4)' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Add more files/ })).toBeTruthy();
    // Every column of every valid file, the one-cell header read as its three names.
    expect(screen.getByRole('heading', { name: 'Result columns (15)' })).toBeTruthy();
    expect(resultLabels().slice(11)).toEqual(['c11', 'id', 'name', 'city']);

    // The same files again add nothing.
    await drop(transport, ['/d/a.csv', '/d/bad.xlsx']);
    expect(rows()).toHaveLength(4);
  });

  it('opens the file dialog with the Data Files filter, and the web view picker when the dialog fails', async () => {
    const transport = stub({ '/d/a.ods': { columns: ['id'] }, 'b.csv': { columns: ['id'] } }, {
      'dialog.open': () => ['/d/a.ods'],
      'store.set': () => null,
      'store.save': () => null,
    });
    await renderPage();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Add files' })));
    expect(transport.calls.find((c) => c.name === 'dialog.open')?.args).toEqual({
      multiple: true,
      filters: [{ name: 'Data Files', extensions: ['xlsx', 'xls', 'ods', 'csv', 'tsv', 'txt'] }],
    });
    expect(rowTexts()).toEqual(['ODSa.ods · 2 rows · 1 col']);
    await waitFor(() => expect(transport.calls.some((c) => c.name === 'store.save')).toBe(true));
    expect(transport.calls.find((c) => c.name === 'store.set' && c.args.key === 'lastOpenFolder')?.args).toMatchObject({ value: '/d' });
    // The next dialog starts in the folder the files came from.
    const stored: Record<string, unknown> = { lastOpenFolder: '/d' };
    transport.on('store.get', (args) => stored[String(args.key)] ?? null);
    transport.on('dialog.open', () => null);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Add more files/ })));
    expect(transport.calls.filter((c) => c.name === 'dialog.open').at(-1)?.args).toMatchObject({ defaultPath: '/d' });

    transport.on('dialog.open', () => {
      throw 'no dialog service';
    });
    const picker = screen.getByTestId('file-picker') as HTMLInputElement;
    const opened = vi.spyOn(picker, 'click').mockImplementation(() => {});
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Add more files/ })));
    expect(opened).toHaveBeenCalled();
    expect(picker.accept).toBe('.xlsx,.xls,.ods,.csv,.tsv,.txt');
    Object.defineProperty(picker, 'files', { configurable: true, value: [new File(['id'], 'b.csv')] });
    await act(async () => fireEvent.change(picker));
    expect(rowTexts()).toEqual(['ODSa.ods · 2 rows · 1 col', 'CSVb.csv · 2 rows · 1 col']);
  });
});

describe('file list', () => {
  it('removes a row and reorders by dragging a handle', async () => {
    const transport = stub({ '/d/bad.xls': 'broken', '/d/a.csv': { columns: ['id'] }, '/d/b.csv': { columns: ['id'] }, '/d/c.csv': { columns: ['id'] } });
    await renderPage();
    await drop(transport, ['/d/bad.xls', '/d/a.csv', '/d/b.csv', '/d/c.csv']);

    placeBoxes(rows(), (i) => ({ left: 0, top: i * 37, width: 400, height: 36 }));
    const handle = within(rows()[1]).getByLabelText('Drag to reorder');
    fireEvent.pointerDown(handle, { clientX: 5, clientY: 45, pointerId: 1 });
    expect(rows()[1].classList.contains('is-dragged')).toBe(true);
    fireEvent.pointerMove(handle, { clientX: 5, clientY: 120, pointerId: 1 });
    expect(rows()[3].classList.contains('is-target')).toBe(true);
    fireEvent.pointerMove(handle, { clientX: 5, clientY: 900, pointerId: 1 }); // over no row: the target stays
    fireEvent.pointerUp(handle, { clientX: 5, clientY: 900, pointerId: 1 });
    expect(rows().map((row) => row.textContent?.slice(0, 9))).toEqual(['?bad.xls ', 'CSVb.csv ', 'CSVc.csv ', 'CSVa.csv ']);

    // Released on its own row: nothing changes.
    const own = within(rows()[2]).getByLabelText('Drag to reorder');
    fireEvent.pointerDown(own, { clientX: 5, clientY: 80, pointerId: 1 });
    fireEvent.pointerUp(own, { clientX: 5, clientY: 80, pointerId: 1 });
    expect(rows()[2].textContent).toContain('c.csv');

    fireEvent.click(within(rows()[0]).getByRole('button', { name: 'Remove file' }));
    expect(rowTexts().map((text) => text?.slice(3, 8))).toEqual(['b.csv', 'c.csv', 'a.csv']);
  });
});

describe('keyboard reordering and undo', () => {
  const names = () => rows().map((row) => row.querySelector('.fileList-name')?.textContent);

  it('moves a row with Alt+arrows anywhere in it, or arrows on its handle, and says where it went', async () => {
    const transport = stub({ '/d/a.csv': { columns: ['id'] }, '/d/b.csv': { columns: ['id'] }, '/d/c.csv': { columns: ['id'] } });
    await renderPage();
    await drop(transport, ['/d/a.csv', '/d/b.csv', '/d/c.csv']);

    fireEvent.keyDown(within(rows()[0]).getByRole('button', { name: 'Remove file' }), { key: 'ArrowDown', altKey: true });
    expect(names()).toEqual(['b.csv', 'a.csv', 'c.csv']);
    expect(screen.getByText('Moved a.csv to position 2 of 3')).toBeTruthy();
    // The moved row's handle has the focus, so the next press moves the same file.
    expect(document.activeElement).toBe(within(rows()[1]).getByLabelText('Drag to reorder'));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(names()).toEqual(['b.csv', 'c.csv', 'a.csv']);
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' }); // already last
    fireEvent.keyDown(within(rows()[1]).getByRole('button', { name: 'Remove file' }), { key: 'ArrowDown' }); // no Alt off the handle
    expect(names()).toEqual(['b.csv', 'c.csv', 'a.csv']);
    fireEvent.keyDown(within(rows()[2]).getByLabelText('Drag to reorder'), { key: 'Home' });
    expect(names()).toEqual(['a.csv', 'b.csv', 'c.csv']);
  });

  it('"Undo" puts a removed file back in place; "Clear all" empties the list and is undone too', async () => {
    const transport = stub({ '/d/a.csv': { columns: ['id', 'x'] }, '/d/b.csv': { columns: ['id', 'y'] }, '/d/c.csv': { columns: ['id'] } });
    await renderPage();
    await drop(transport, ['/d/a.csv', '/d/b.csv', '/d/c.csv']);
    fireEvent.click(within(rows()[1]).getByRole('button', { name: 'Remove file' }));
    expect(names()).toEqual(['a.csv', 'c.csv']);
    expect(screen.getByText('Removed b.csv')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(names()).toEqual(['a.csv', 'b.csv', 'c.csv']);
    expect(screen.queryByRole('button', { name: 'Undo' })).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Clear all' }));
    expect(rows()).toEqual([]);
    // A file added again meanwhile is not listed twice.
    await drop(transport, ['/d/c.csv']);
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(names()).toEqual(['a.csv', 'b.csv', 'c.csv']);
  });
});
