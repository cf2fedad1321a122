import { setTransport } from '../bridge';
import { StubTransport } from '../bridge/stub';
import type { MergeRequest } from '../types';
import { cancelMerge, runMerge, type MergeRunState } from './mergeRun';
import { PROGRESS_POLL_MS, type MergeProgress } from './progress';

const request = (outputPath: string) => ({ files: [], settings: { outputPath } }) as unknown as MergeRequest;

async function run(handlers: ConstructorParameters<typeof StubTransport>[0]) {
  const transport = new StubTransport(handlers);
  setTransport(transport);
  const states: Partial<MergeRunState>[] = [];
  const result = await runMerge('tsv', request, (changes) => states.push(changes));
  return { transport, states, result, merged: Object.assign({}, ...states) };
}

const writing: MergeProgress = {
  stage: 'writing',
  fileNumber: 2,
  fileCount: 2,
  fileName: 'b.csv',
  rowsDone: 2048,
  rowsTotal: 5000,
  percent: 70,
  cancelRequested: false,
};

afterEach(() => {
  setTransport(undefined);
  vi.useRealTimers();
});

describe('a merge run', () => {
  it('offers "merged." with the format and its filter, then writes under a fresh job id', async () => {
    const { transport, states, result } = await run({
      'dialog.save': () => '/out/x.tsv',
      merge_and_export: () => '/out/x.tsv',
    });
    expect(transport.calls[0].args).toEqual({ defaultPath: 'merged.tsv', filters: [{ name: 'TSV', extensions: ['tsv'] }] });
    const { jobId, ...args } = transport.calls[1].args;
    expect(transport.calls[1].name).toBe('merge_and_export');
    expect(args).toEqual({ files: [], settings: { outputPath: '/out/x.tsv' } });
    expect(jobId).toMatch(/^merge-/);
    expect(states).toEqual([
      { isMerging: true, mergeError: null, lastOutputPath: null, mergeNotice: null },
      { mergeJob: { jobId, progress: null, cancelling: false } },
      { mergeJob: null },
      { lastOutputPath: '/out/x.tsv' },
      { isMerging: false },
    ]);
    expect(result).toBeNull();
  });

  it('a cancelled dialog ends without a merge and without a message', async () => {
    const { transport, merged, result } = await run({ 'dialog.save': () => null });
    expect(transport.names()).toEqual(['dialog.save']);
    expect(merged).toEqual({ isMerging: false, mergeError: null, lastOutputPath: null, mergeNotice: null });
    expect(result).toBeNull();
  });

  it('a failure keeps the program text as the merge error; a cancelled merge is only a notice', async () => {
    const text = 'Could not read file: No such file or directory (os error 2)';
    const cases = [
      { answer: text, merged: { mergeError: text, mergeNotice: null }, result: text },
      { answer: 'Merge cancelled', merged: { mergeError: null, mergeNotice: 'Merge cancelled' }, result: null },
    ];
    for (const c of cases) {
      const { merged, result } = await run({
        'dialog.save': () => '/gone/x.tsv',
        merge_and_export: () => {
          throw c.answer;
        },
      });
      expect(merged).toEqual({ isMerging: false, lastOutputPath: null, mergeJob: null, ...c.merged });
      expect(result).toBe(c.result);
    }
  });

  it('asks for the progress of its own job while the merge runs, and stops asking after', async () => {
    vi.useFakeTimers();
    let finish: (path: string) => void = () => {};
    const transport = new StubTransport({
      'dialog.save': () => '/out/x.tsv',
      merge_and_export: () => new Promise((resolve) => (finish = resolve)),
      merge_progress: () => writing,
      cancel_merge: () => null,
    });
    setTransport(transport);
    const states: Partial<MergeRunState>[] = [];
    const update = (changes: Partial<MergeRunState>) => states.push(changes);
    const done = runMerge('csv', request, update);

    await vi.advanceTimersByTimeAsync(2 * PROGRESS_POLL_MS + 10);
    const jobId = transport.calls[1].args.jobId;
    const polls = transport.calls.filter((call) => call.name === 'merge_progress');
    expect(polls.length).toBe(2);
    expect(polls.every((call) => call.args.jobId === jobId)).toBe(true);
    expect(states.at(-1)).toEqual({ mergeJob: { jobId, progress: writing, cancelling: false } });

    cancelMerge({ jobId: jobId as string, progress: writing, cancelling: false }, update);
    expect(transport.calls.at(-1)).toEqual({ name: 'cancel_merge', args: { jobId } });
    await vi.advanceTimersByTimeAsync(PROGRESS_POLL_MS + 10);
    expect(states.at(-1)).toEqual({ mergeJob: { jobId, progress: writing, cancelling: true } });

    finish('/out/x.tsv');
    await done;
    const asked = transport.calls.length;
    await vi.advanceTimersByTimeAsync(5 * PROGRESS_POLL_MS);
    expect(transport.calls.length).toBe(asked);
    expect(Object.assign({}, ...states)).toMatchObject({ mergeJob: null, isMerging: false, lastOutputPath: '/out/x.tsv' });
  });
});

describe('a merge run, the edges', () => {
  it('a dialog that answers nothing at all ends without a merge, as a cancelled one', async () => {
    const { transport, result } = await run({ 'dialog.save': () => undefined });
    expect(transport.names()).toEqual(['dialog.save']);
    expect(result).toBeNull();
  });

  it('"Cancel" shows at once, before the next progress answer', () => {
    setTransport(new StubTransport({ cancel_merge: () => null }));
    const states: Partial<MergeRunState>[] = [];
    cancelMerge({ jobId: 'j1', progress: writing, cancelling: false }, (changes) => states.push(changes));
    expect(states).toEqual([{ mergeJob: { jobId: 'j1', progress: writing, cancelling: true } }]);
  });

  it('a progress answer that comes back after the merge ended, or says nothing, leaves the bar alone', async () => {
    vi.useFakeTimers();
    let finish: (path: string) => void = () => {};
    const answers: ((progress: MergeProgress | null) => void)[] = [];
    setTransport(
      new StubTransport({
        'dialog.save': () => '/out/x.tsv',
        merge_and_export: () => new Promise((resolve) => (finish = resolve)),
        merge_progress: () => new Promise((resolve) => answers.push(resolve)),
      }),
    );
    const states: Partial<MergeRunState>[] = [];
    const done = runMerge('csv', request, (changes) => states.push(changes));
    await vi.advanceTimersByTimeAsync(PROGRESS_POLL_MS + 10);
    expect(answers.length).toBe(1);
    const before = states.length;
    answers[0](null);  // a job the program does not know (yet)
    await vi.advanceTimersByTimeAsync(PROGRESS_POLL_MS + 10);
    expect(states.length).toBe(before);
    expect(answers.length).toBe(2);
    finish('/out/x.tsv');
    await done;
    const ended = states.length;
    answers[1](writing);
    await vi.advanceTimersByTimeAsync(5 * PROGRESS_POLL_MS);
    expect(states.length).toBe(ended);
    expect(Object.assign({}, ...states).mergeJob).toBeNull();
  });
});
