import { renderHook, waitFor } from '@testing-library/react';
import { setTransport } from '../bridge';
import { StubTransport } from '../bridge/stub';
import type { FileEntry } from '../types';
import { useOpenedFiles } from './useOpenedFiles';

afterEach(() => setTransport(undefined));

describe('useOpenedFiles', () => {
  it('takes the files that waited for the page, then each batch the program announces', async () => {
    const waiting = [['/start/a.csv', '/start/b.xlsx'], [], ['/later/c.tsv']];
    const transport = new StubTransport({ 'window.take_opened_files': () => waiting.shift() ?? [] });
    setTransport(transport);
    const drops: { paths: string[]; files: FileEntry[] }[] = [];
    const { rerender } = renderHook(({ files }) => useOpenedFiles(files, (paths, files) => drops.push({ paths, files })), {
      initialProps: { files: [] as FileEntry[] },
    });
    await waitFor(() => expect(drops).toHaveLength(1));
    expect(drops[0].paths).toEqual(['/start/a.csv', '/start/b.xlsx']);

    // A new file list does not take again; the intake sees the list as it is now.
    const listed = [{ meta: { path: '/start/a.csv' } } as FileEntry];
    rerender({ files: listed });
    transport.emit({ event: 'open-files', payload: null }); // nothing waiting: nothing dropped
    transport.emit({ event: 'open-files', payload: null });
    await waitFor(() => expect(drops).toHaveLength(2));
    expect(drops[1]).toEqual({ paths: ['/later/c.tsv'], files: listed });
    expect(transport.names().filter((name) => name === 'window.take_opened_files')).toHaveLength(3);
  });

  it('ignores a failed call (the files stay waiting in the program)', async () => {
    const transport = new StubTransport({ 'window.take_opened_files': () => Promise.reject('gone') });
    setTransport(transport);
    const drops: string[][] = [];
    renderHook(() => useOpenedFiles([], (paths) => drops.push(paths)));
    await waitFor(() => expect(transport.names()).toContain('window.take_opened_files'));
    expect(drops).toEqual([]);
  });
});
