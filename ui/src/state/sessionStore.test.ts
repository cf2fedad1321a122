import { setTransport } from '../bridge';
import { StubTransport } from '../bridge/stub';
import { initialPageState } from './pageState';
import { sessionOf, SESSION_FILE, SESSION_KEY } from './session';
import { readKeptSession, SessionWriter, writeSession } from './sessionStore';

const defaults = sessionOf(initialPageState()).options;

afterEach(() => {
  setTransport(undefined);
  vi.useRealTimers();
});

describe('the session in its store file', () => {
  it('is written marked to last until a clean exit, then saved at once', async () => {
    const transport = new StubTransport({ 'store.load': () => null, 'store.set': () => null, 'store.save': () => null });
    setTransport(transport);
    const session = { files: [], options: defaults };
    await writeSession(session);
    expect(transport.calls.map((call) => [call.name, call.args])).toEqual([
      ['store.load', { path: SESSION_FILE, defaults: {}, autoSave: false }],
      ['store.set', { path: SESSION_FILE, key: SESSION_KEY, value: session, untilCleanExit: true }],
      ['store.save', { path: SESSION_FILE }],
    ]);
  });

  it('read at start, is marked again, so that a clean close from now on drops it too', async () => {
    const kept = { files: [{ path: '/a.csv' }], options: {} };
    const transport = new StubTransport({ 'store.load': () => null, 'store.get': () => kept, 'store.set': () => null });
    setTransport(transport);
    expect((await readKeptSession(defaults))?.files.map((file) => file.path)).toEqual(['/a.csv']);
    expect(transport.calls.at(-1)).toEqual({
      name: 'store.set',
      args: { path: SESSION_FILE, key: SESSION_KEY, value: kept, untilCleanExit: true },
    });
    expect(transport.names()).not.toContain('store.save');
  });

  it('nothing kept: nothing is marked', async () => {
    const transport = new StubTransport({ 'store.load': () => null, 'store.get': () => null });
    setTransport(transport);
    expect(await readKeptSession(defaults)).toBeNull();
    expect(transport.names()).toEqual(['store.load', 'store.get']);
  });
});

describe('the session writer', () => {
  it('writes the latest value once, a moment after the first change', async () => {
    vi.useFakeTimers();
    const written: number[] = [];
    const writer = new SessionWriter(async (value: number) => void written.push(value), 300);
    writer.offer(1);
    await vi.advanceTimersByTimeAsync(200);
    writer.offer(2);
    writer.offer(3);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    expect(written).toEqual([3]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(written).toEqual([3]);
  });

  it('keeps changing values from waiting: a steady stream is written every delay, not after it stops', async () => {
    vi.useFakeTimers();
    const written: number[] = [];
    const writer = new SessionWriter(async (value: number) => void written.push(value), 300);
    for (let tick = 1; tick <= 10; tick++) {
      writer.offer(tick);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(written).toEqual([3, 6, 9]);
  });

  it('one write at a time: what changes meanwhile follows right after, and a failed write does not stop it', async () => {
    vi.useFakeTimers();
    const started: number[] = [];
    let finish: (() => void) | undefined;
    const writer = new SessionWriter(
      (value: number) =>
        new Promise<void>((resolve, reject) => {
          started.push(value);
          finish = value === 1 ? () => reject(new Error('disk full')) : resolve;
        }),
      300,
    );
    writer.offer(1);
    await vi.advanceTimersByTimeAsync(300);
    writer.offer(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(started).toEqual([1]);
    finish!();
    await vi.advanceTimersByTimeAsync(0);
    expect(started).toEqual([1, 2]);
  });
});
