import { renderHook, waitFor } from '@testing-library/react';
import { setTransport } from '../bridge';
import { StubTransport } from '../bridge/stub';
import type { FileEntry } from '../types';
import { useWindowDragDrop } from './useWindowDragDrop';

afterEach(() => setTransport(undefined));

function entry(path: string): FileEntry {
  return {
    meta: { path, filename: path, format: 'csv', sheets: [], rowCount: 1, columns: ['a'], previewRows: [] },
    config: { path, sheetIndex: 0, headerRow: 0, columnMap: {}, skipEmptyRows: true, excludedColumns: [] },
    error: null,
  };
}

describe('useWindowDragDrop', () => {
  it('renews the subscription when the file list changes, so a drop sees the current list', async () => {
    const transport = new StubTransport();
    setTransport(transport);
    const drops: { paths: string[]; files: FileEntry[] }[] = [];
    const first: FileEntry[] = [];
    const second = [entry('/x.csv')];
    const { rerender } = renderHook(
      ({ files }) => useWindowDragDrop(files, () => {}, (paths, files) => drops.push({ paths, files })),
      { initialProps: { files: first } },
    );
    await waitFor(() => expect(transport.listenerCount).toBe(1));

    rerender({ files: second });
    await waitFor(() => expect(transport.listenerCount).toBe(1));
    transport.emit({ event: 'drag-drop', payload: { type: 'drop', paths: ['/y.csv'] } });
    expect(drops).toEqual([{ paths: ['/y.csv'], files: second }]);
  });
});
