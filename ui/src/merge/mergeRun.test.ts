import { setTransport } from '../bridge';
import { StubTransport } from '../bridge/stub';
import type { MergeRequest } from '../types';
import { runMerge, type MergeRunState } from './mergeRun';

const request = (outputPath: string) => ({ files: [], settings: { outputPath } }) as unknown as MergeRequest;

async function run(handlers: ConstructorParameters<typeof StubTransport>[0]) {
  const transport = new StubTransport(handlers);
  setTransport(transport);
  const states: Partial<MergeRunState>[] = [];
  const result = await runMerge('tsv', request, (changes) => states.push(changes));
  return { transport, states, result, merged: Object.assign({}, ...states) };
}

afterEach(() => setTransport(undefined));

describe('a merge run', () => {
  it('offers "merged." with the format and its filter, then writes', async () => {
    const { transport, states, result } = await run({
      'dialog.save': () => '/out/x.tsv',
      merge_and_export: () => '/out/x.tsv',
    });
    expect(transport.calls[0].args).toEqual({ defaultPath: 'merged.tsv', filters: [{ name: 'TSV', extensions: ['tsv'] }] });
    expect(transport.calls[1]).toEqual({ name: 'merge_and_export', args: { files: [], settings: { outputPath: '/out/x.tsv' } } });
    expect(states).toEqual([
      { isMerging: true, mergeError: null, lastOutputPath: null },
      { lastOutputPath: '/out/x.tsv' },
      { isMerging: false },
    ]);
    expect(result).toBeNull();
  });

  it('a cancelled dialog ends without a merge and without a message', async () => {
    const { transport, merged, result } = await run({ 'dialog.save': () => null });
    expect(transport.names()).toEqual(['dialog.save']);
    expect(merged).toEqual({ isMerging: false, mergeError: null, lastOutputPath: null });
    expect(result).toBeNull();
  });

  it('a failure keeps the program text as the merge error', async () => {
    const text = 'Could not read file: No such file or directory (os error 2)';
    const { merged, result } = await run({
      'dialog.save': () => '/gone/x.tsv',
      merge_and_export: () => {
        throw text;
      },
    });
    expect(merged).toEqual({ isMerging: false, mergeError: text, lastOutputPath: null });
    expect(result).toBe(text);
  });
});
