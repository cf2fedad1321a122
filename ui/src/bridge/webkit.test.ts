import { describe, expect, it, vi } from 'vitest';
import { PendingCalls } from './pendingCalls';
import { webkitTransport } from './webkit';

// A window with a message handler that records what the page posts.
function fakeWindow() {
  const posted: { id: string; name: string; args: unknown }[] = [];
  const target = {} as Window;
  const handler = { postMessage: (message: unknown) => void posted.push(message as (typeof posted)[0]) };
  return { target, handler, posted };
}

const ok = (value: unknown) => JSON.stringify({ ok: value });

describe('webkitTransport', () => {
  it('settles each call by its id, whatever order the answers come in', async () => {
    const { target, handler, posted } = fakeWindow();
    const transport = webkitTransport(handler, target);
    const calls = Array.from({ length: 2000 }, (_, i) => transport.call('echo', { i }));
    expect(new Set(posted.map((p) => p.id)).size).toBe(2000);
    expect(posted[5]).toMatchObject({ name: 'echo', args: { i: 5 } });
    for (const p of [...posted].reverse()) target.__colvaneAnswer!(p.id, ok((p.args as { i: number }).i));
    expect(await Promise.all(calls)).toEqual(Array.from({ length: 2000 }, (_, i) => i));
  });

  it('rejects with the error text exactly, non-Latin text included', async () => {
    const { target, handler, posted } = fakeWindow();
    const transport = webkitTransport(handler, target);
    const text = 'Could not read file: “€ 日本語 😀”\u2028';
    const failing = transport.call('parse_file', { path: '/x' });
    const echoing = transport.call('echo', {});
    target.__colvaneAnswer!(posted[0].id, JSON.stringify({ error: text }));
    target.__colvaneAnswer!(posted[1].id, ok({ ['__proto__']: text }));
    await expect(failing).rejects.toBe(text);
    expect(Object.getOwnPropertyNames(await echoing)).toEqual(['__proto__']);
  });

  it('leaves answers of an earlier load and repeated answers alone', async () => {
    const { target, handler, posted } = fakeWindow();
    const earlier = vi.fn();
    target.__colvaneAnswer = earlier;
    const transport = webkitTransport(handler, target);
    const call = transport.call('echo', {});
    target.__colvaneAnswer!('0123456789abcdef-1', ok('stale'));
    expect(earlier).toHaveBeenCalledWith('0123456789abcdef-1', ok('stale'));
    target.__colvaneAnswer!(posted[0].id, ok('first'));
    target.__colvaneAnswer!(posted[0].id, ok('second'));
    expect(await call).toBe('first');
    // Not this load's any more: passed on like any other unknown id.
    expect(earlier).toHaveBeenLastCalledWith(posted[0].id, ok('second'));
  });

  it('rejects a call that cannot be posted', async () => {
    const target = {} as Window;
    const transport = webkitTransport(
      {
        postMessage: () => {
          throw new Error('DataCloneError');
        },
      },
      target,
    );
    await expect(transport.call('echo', { f: 1 })).rejects.toBe('Error: DataCloneError');
  });

  it('delivers pushed events given as JSON text', () => {
    const { target, handler } = fakeWindow();
    const transport = webkitTransport(handler, target);
    const seen: unknown[] = [];
    transport.listen((event) => seen.push(event));
    target.__colvaneEvent!('{"event":"drag-drop","payload":{"type":"drop","paths":["/a €.csv"]}}');
    expect(seen).toEqual([{ event: 'drag-drop', payload: { type: 'drop', paths: ['/a €.csv'] } }]);
  });
});

describe('PendingCalls', () => {
  it('gives ids that another load does not share', () => {
    const a = new PendingCalls();
    const b = new PendingCalls();
    const idA = a.open().id;
    expect(idA).toMatch(/^[0-9a-f]{16}-1$/);
    expect(b.answer(idA, ok(1))).toBe(false);
    expect(a.answer(idA, ok(1))).toBe(true);
    expect(a.size).toBe(0);
  });

  it('rejects a malformed answer instead of leaving the call waiting', async () => {
    const calls = new PendingCalls('t');
    const { id, answer } = calls.open();
    calls.answer(id, 'not json');
    await expect(answer).rejects.toBe('malformed answer from the bridge');
  });
});
