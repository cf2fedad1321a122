import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { setTransport } from '../../bridge';
import { StubTransport } from '../../bridge/stub';
import { buildMergeRequest } from '../../merge/mergeRequest';
import { PREVIEW_DELAY_MS, totalLine, type MergePreview } from '../../merge/preview';
import { initialPageState, type PageState } from '../../state/pageState';
import { entry } from '../../testing/fileEntries';
import { mergeOptionsOf } from '../MergeMethodCard/MergeMethodCard';
import { MergeTab } from '../MergeTab/MergeTab';

afterEach(() => {
  cleanup();
  setTransport(undefined);
  vi.useRealTimers();
});

describe('total line', () => {
  it.each([
    [{ columns: [], rows: [], totalRows: 0 }, '0 rows'],
    [{ columns: ['a'], rows: [['x']], totalRows: 1 }, '1 row'],
    [{ columns: ['a'], rows: Array(100).fill(['x']), totalRows: 1234567 }, '1,234,567 rows · first 100 shown'],
    [{ columns: ['a'], rows: Array(100).fill(['x']), totalRows: null }, 'first 100 shown · counting rows…'],
  ] as [MergePreview, string][])('%#', (preview, text) => {
    expect(totalLine(preview)).toBe(text);
  });
});

function mergeTab(state: PageState) {
  const valid = state.files;
  return (
    <MergeTab
      files={valid}
      rowCount={0}
      options={mergeOptionsOf(state)}
      format={state.format}
      numbersAsNumbers={false}
      onNumbersAsNumbers={() => {}}
      isMerging={false}
      mergeError={null}
      savePanel={state}
      previewRequest={buildMergeRequest(state, '')}
      onOptions={() => {}}
      onFormat={() => {}}
      onMerge={() => {}}
      onSavePanel={() => {}}
      onSavePreset={() => {}}
    />
  );
}

const rest = () => act(() => vi.advanceTimersByTimeAsync(PREVIEW_DELAY_MS + 1));

describe('preview table on the Merge tab', () => {
  it('shows the rows of the current request, missing cells empty, and follows option changes', async () => {
    vi.useFakeTimers();
    const answers: Record<string, MergePreview> = {
      vertical: { columns: ['id', 'name'], rows: [['1', null], ['2', 'Bo']], totalRows: 2 },
      horizontal: { columns: ['id', 'name', 'name_2'], rows: [['1', 'A', 'B']], totalRows: 1 },
    };
    const transport = new StubTransport({
      preview_merge: (args) => answers[(args.settings as { mergeDirection: string }).mergeDirection],
    });
    setTransport(transport);
    const state = { ...initialPageState(), files: [entry('a.csv', ['id', 'name']), entry('b.csv', ['id', 'name'])] };
    const view = render(mergeTab(state));
    expect(transport.calls).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await rest();
    const panel = screen.getByRole('region', { name: 'Preview' });
    const table = within(panel).getByRole('table');
    expect(within(table).getAllByRole('row').map((row) => Array.from(row.children, (cell) => cell.textContent))).toEqual([
      ['id', 'name'],
      ['1', ''],
      ['2', 'Bo'],
    ]);
    expect(within(panel).getByText('2 rows')).toBeTruthy();
    // The same arguments as the merge, the output path aside, under a job id of its own.
    expect(transport.calls[0].args).toEqual({ ...buildMergeRequest(state, ''), jobId: expect.any(String), countRows: false });

    // Redrawing with the same options, or another output format, asks nothing; new options reload the open table.
    view.rerender(mergeTab({ ...state, format: 'tsv' }));
    await rest();
    expect(transport.calls).toHaveLength(1);
    view.rerender(mergeTab({ ...state, direction: 'horizontal', renameDuplicates: true }));
    // Until the new answer comes, the rows of the earlier options are gone and a loading note stands in.
    expect(screen.queryByRole('table')).toBeNull();
    expect(screen.getByText('Loading preview…')).toBeTruthy();
    await rest();
    expect(transport.calls).toHaveLength(2);
    expect(within(screen.getByRole('table')).getAllByRole('columnheader').map((th) => th.textContent)).toEqual(['id', 'name', 'name_2']);

    fireEvent.click(screen.getByRole('button', { name: 'Close preview' }));
    expect(screen.queryByRole('region', { name: 'Preview' })).toBeNull();
  });

  it('quick changes send only the last request, and the program error shows in the panel', async () => {
    vi.useFakeTimers();
    const transport = new StubTransport({
      preview_merge: () => {
        throw "Join column 'id' not found in file 2.";
      },
    });
    setTransport(transport);
    const state = { ...initialPageState(), files: [entry('a.csv', ['id']), entry('b.csv', ['x'])] };
    const view = render(mergeTab(state));
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    view.rerender(mergeTab({ ...state, direction: 'horizontal' }));
    view.rerender(mergeTab({ ...state, direction: 'horizontal', joinColumns: ['id', 'id'] }));
    await rest();
    expect(transport.calls).toHaveLength(1);
    expect(transport.calls[0].args).toMatchObject({ settings: { mergeDirection: 'horizontal', joinColumns: ['id', 'id'] } });
    expect(screen.getByRole('alert').textContent).toBe("Join column 'id' not found in file 2.");
  });

  it('an answer to an older request does not replace the newer one', async () => {
    vi.useFakeTimers();
    let release: (value: MergePreview) => void = () => {};
    const transport = new StubTransport({
      preview_merge: (args) =>
        (args.settings as { mergeDirection: string }).mergeDirection === 'vertical'
          ? new Promise<MergePreview>((resolve) => (release = resolve))
          : { columns: ['new'], rows: [['n']], totalRows: 1 },
    });
    setTransport(transport);
    const state = { ...initialPageState(), files: [entry('a.csv', ['id']), entry('b.csv', ['id'])] };
    const view = render(mergeTab(state));
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await rest();
    view.rerender(mergeTab({ ...state, direction: 'horizontal' }));
    await rest();
    await act(async () => release({ columns: ['old'], rows: [['o']], totalRows: 1 }));
    expect(within(screen.getByRole('table')).getAllByRole('columnheader').map((th) => th.textContent)).toEqual(['new']);
  });

  it('shows the first rows at once and the count when it follows; a preview no longer wanted is stopped', async () => {
    vi.useFakeTimers();
    let count: (value: number) => void = () => {};
    const first: MergePreview = { columns: ['id'], rows: [['1'], ['2']], totalRows: null };
    const transport = new StubTransport({
      preview_merge: (args) =>
        (args.settings as { mergeDirection: string }).mergeDirection === 'vertical'
          ? first
          : new Promise<MergePreview>(() => {}),
      preview_row_count: () => new Promise<number>((resolve) => (count = resolve)),
      cancel_merge: () => null,
    });
    setTransport(transport);
    const state = { ...initialPageState(), files: [entry('a.csv', ['id']), entry('b.csv', ['id'])] };
    const view = render(mergeTab(state));
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    await rest();
    const panel = screen.getByRole('region', { name: 'Preview' });
    expect(within(panel).getAllByRole('row')).toHaveLength(3);
    expect(within(panel).getByText('first 2 shown · counting rows…')).toBeTruthy();
    expect(transport.calls[1]).toMatchObject({ name: 'preview_row_count', args: { settings: { mergeDirection: 'vertical' } } });
    await act(async () => count(4200));
    expect(within(panel).getByText('4,200 rows · first 2 shown')).toBeTruthy();
    expect(transport.names()).not.toContain('cancel_merge');

    // New options while the preview is still loading: its job is asked to stop.
    view.rerender(mergeTab({ ...state, direction: 'horizontal' }));
    await rest();
    const pending = transport.calls[2];
    expect(pending.name).toBe('preview_merge');
    view.rerender(mergeTab({ ...state, direction: 'horizontal', renameDuplicates: true }));
    expect(transport.calls[3]).toEqual({ name: 'cancel_merge', args: { jobId: pending.args.jobId } });
  });
});
