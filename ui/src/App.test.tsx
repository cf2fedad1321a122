import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App } from './App';
import { setTransport } from './bridge';
import { StubTransport } from './bridge/stub';

// A store service stand-in that keeps one store's members and what was saved.
function storeHandlers(initial: Record<string, unknown> = {}) {
  const members = { ...initial };
  const saved: Record<string, unknown>[] = [];
  return {
    saved,
    handlers: {
      'store.load': () => null,
      'store.get': (args: Record<string, unknown>) => members[String(args.key)] ?? null,
      'store.set': (args: Record<string, unknown>) => {
        members[String(args.key)] = args.value;
        return null;
      },
      'store.save': () => {
        saved.push({ ...members });
        return null;
      },
    },
  };
}

function stub(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}, store = storeHandlers()) {
  const transport = new StubTransport({
    ...store.handlers,
    migrate_presets_from_store: () => null,
    load_all_presets: () => [],
    ...extra,
  });
  setTransport(transport);
  return transport;
}

// Renders the page and lets its start-up calls answer.
async function renderApp(element = <App />) {
  const view = render(element);
  await act(async () => {});
  return view;
}

afterEach(() => {
  cleanup();
  setTransport(undefined);
  document.documentElement.removeAttribute('data-theme');
});

describe('header and tabs', () => {
  it('shows the name, subtitle and both header buttons', async () => {
    stub();
    await renderApp();
    expect(screen.getByText('Colvane')).toBeTruthy();
    expect(screen.getByText('Excel & CSV Merger')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Switch to dark mode' }).dataset.tooltip).toBe('Switch to dark mode');
    expect(screen.getByRole('button', { name: 'Settings' }).dataset.tooltip).toBe('Settings');
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Merge', 'Apply']);
  });

  it('goes from Apply to Settings and then to Merge, not back to Apply', async () => {
    stub();
    await renderApp();
    const selected = () => screen.getAllByRole('tab').filter((tab) => tab.getAttribute('aria-selected') === 'true');
    expect(screen.getByRole('tabpanel').getAttribute('aria-label')).toBe('Merge');

    fireEvent.click(screen.getByRole('tab', { name: 'Apply' }));
    expect(screen.getByRole('tabpanel').getAttribute('aria-label')).toBe('Apply');

    const settings = screen.getByRole('button', { name: 'Settings' });
    fireEvent.click(settings);
    expect(screen.getByRole('tabpanel').getAttribute('aria-label')).toBe('Settings');
    expect(settings.getAttribute('aria-pressed')).toBe('true');
    expect(selected()).toEqual([]);

    fireEvent.click(settings);
    expect(screen.getByRole('tabpanel').getAttribute('aria-label')).toBe('Merge');
    expect(settings.getAttribute('aria-pressed')).toBe('false');
    expect(selected().map((tab) => tab.textContent)).toEqual(['Merge']);
  });

  it('leaves the settings view through either tab button', async () => {
    stub();
    await renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Apply' }));
    expect(screen.getByRole('tabpanel').getAttribute('aria-label')).toBe('Apply');
  });
});

describe('appearance', () => {
  it('starts without data-theme and applies the stored dark setting', async () => {
    const store = storeHandlers({ darkMode: true });
    stub({}, store);
    render(<App />);
    expect(document.documentElement.hasAttribute('data-theme')).toBe(false);
    await screen.findByRole('button', { name: 'Switch to light mode' });
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('toggles at once, then sets and saves the store', async () => {
    const store = storeHandlers();
    const transport = stub({}, store);
    render(<App />);
    await waitFor(() => expect(document.documentElement.getAttribute('data-theme')).toBe('light'));

    const toggle = screen.getByRole('button', { name: 'Switch to dark mode' });
    fireEvent.click(toggle);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    // The same button under the pointer: its tooltip follows at once, and no native tooltip
    // (which the web view would leave stale) is set.
    expect(toggle.dataset.tooltip).toBe('Switch to light mode');
    expect(toggle.hasAttribute('title')).toBe(false);
    await waitFor(() => expect(store.saved).toEqual([{ darkMode: true }]));
    expect(transport.calls.find((c) => c.name === 'store.load')?.args).toEqual({
      path: 'colvane-settings.json',
      defaults: {},
      autoSave: false,
    });

    fireEvent.click(screen.getByRole('button', { name: 'Switch to light mode' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    await waitFor(() => expect(store.saved).toEqual([{ darkMode: true }, { darkMode: false }]));
  });

  it('still switches when the store fails, without a message', async () => {
    stub({
      'store.load': () => {
        throw 'no data folder';
      },
    });
    await renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'Switch to dark mode' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(screen.getByRole('button', { name: 'Switch to light mode' })).toBeTruthy();
    await act(async () => {});
  });
});

describe('start-up preset calls', () => {
  it('migrates, then lists the presets', async () => {
    const transport = stub({ load_all_presets: () => [{ name: 'Monthly' }] });
    render(<App />);
    await waitFor(() => expect(transport.names()).toContain('load_all_presets'));
    const order = transport.names().filter((n) => n === 'migrate_presets_from_store' || n === 'load_all_presets');
    expect(order).toEqual(['migrate_presets_from_store', 'load_all_presets']);
  });

  // One bad preset in the old store must not hide every preset file.
  it('lists the preset files also when the migration fails, leaving out unreadable documents', async () => {
    const monthly = { name: 'Monthly', direction: 'vertical', format: 'csv', keepUnmatched: true, renameDuplicates: false, skipDuplicateColumns: true, matchedColumnOrder: [] };
    stub({
      migrate_presets_from_store: () => {
        throw 'Failed to parse presets';
      },
      load_all_presets: () => [monthly, { name: 'Broken' }],
    });
    await renderApp();
    fireEvent.click(screen.getByRole('tab', { name: 'Apply' }));
    expect(screen.getAllByRole('article').map((card) => card.getAttribute('aria-label'))).toEqual(['Monthly']);
  });
});

describe('window drag and drop', () => {
  it('outlines the window while a drag is over it and hands drops to the intake', async () => {
    const transport = stub();
    const dropped: string[][] = [];
    await renderApp(<App onPathsDropped={(paths) => dropped.push(paths)} />);
    // One listener for drag and drop, one for files opened with the program.
    await waitFor(() => expect(transport.listenerCount).toBe(2));
    const content = screen.getByTestId('content');

    act(() => transport.emit({ event: 'drag-drop', payload: { type: 'enter', paths: ['/a.csv'] } }));
    expect(content.classList.contains('is-dragging')).toBe(true);
    expect(screen.getByText('Release to add files')).toBeTruthy();

    act(() => transport.emit({ event: 'drag-drop', payload: { type: 'over' } }));
    expect(content.classList.contains('is-dragging')).toBe(true);

    act(() => transport.emit({ event: 'drag-drop', payload: { type: 'leave' } }));
    expect(content.classList.contains('is-dragging')).toBe(false);
    expect(screen.getByText('Drop files here')).toBeTruthy();

    act(() => transport.emit({ event: 'drag-drop', payload: { type: 'enter', paths: ['/a.csv'] } }));
    act(() => transport.emit({ event: 'drag-drop', payload: { type: 'drop', paths: ['/a.csv', '/b.tsv'] } }));
    expect(content.classList.contains('is-dragging')).toBe(false);
    expect(dropped).toEqual([['/a.csv', '/b.tsv']]);
  });

  it('cancels its subscriptions when the page goes away', async () => {
    const transport = stub();
    const view = await renderApp();
    await waitFor(() => expect(transport.listenerCount).toBe(2));
    view.unmount();
    expect(transport.listenerCount).toBe(0);
  });
});

describe('notes about the last merge', () => {
  const csv = (args: Record<string, unknown>) => {
    const path = String(args.path);
    return { path, filename: path.slice(1), format: 'csv', sheets: [], rowCount: 1, columns: ['id', 'name'], previewRows: [] };
  };
  // A note about a merge of other files is stale once the list changes: removing a file, or
  // moving one, takes it away.
  it.each<[string, string, (rows: HTMLElement[]) => void]>([
    ['the error', 'Could not write file', (rows) => fireEvent.click(within(rows[1]).getByRole('button', { name: 'Remove file' }))],
    ['the cancel note', 'Merge cancelled', (rows) => fireEvent.keyDown(within(rows[0]).getByRole('button', { name: 'Drag to reorder' }), { key: 'ArrowDown' })],
    ['the error, after Clear all', 'Could not write file', () => fireEvent.click(screen.getByRole('button', { name: 'Clear all' }))],
  ])('%s goes when the file list changes', async (_, thrown, change) => {
    const transport = stub({
      parse_file: csv,
      'dialog.save': () => '/out/m.csv',
      merge_progress: () => null,
      merge_and_export: () => {
        throw thrown;
      },
      missing_files: () => [],
    });
    await renderApp();
    await waitFor(() => expect(transport.listenerCount).toBe(2));
    act(() => transport.emit({ event: 'drag-drop', payload: { type: 'drop', paths: ['/a.csv', '/b.csv', '/c.csv'] } }));
    await waitFor(() => expect(screen.getAllByTestId('file-row')).toHaveLength(3));
    fireEvent.click(screen.getByRole('button', { name: 'Merge & Save' }));
    await screen.findByText(thrown);
    change(screen.getAllByTestId('file-row'));
    await waitFor(() => expect(screen.queryByText(thrown)).toBeNull());
  });
});
