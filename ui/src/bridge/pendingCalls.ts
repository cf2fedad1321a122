// The calls of one page load that wait for their answers, by id.
//
// The program answers a call some time later, by id. Each id carries a token of this load, so an
// answer meant for the page as it was before a reload finds no caller here and is left alone, and
// an answer comes to its caller once at most, whatever order the answers arrive in.
import { settle } from './transport';

interface Caller {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export class PendingCalls {
  private readonly waiting = new Map<string, Caller>();
  private count = 0;

  constructor(private readonly token: string = loadToken()) {}

  // A fresh id and the promise its answer settles.
  open(): { id: string; answer: Promise<unknown> } {
    this.count += 1;
    const id = `${this.token}-${this.count}`;
    const answer = new Promise<unknown>((resolve, reject) => this.waiting.set(id, { resolve, reject }));
    return { id, answer };
  }

  // Hands the wire answer's JSON text to the call's caller; false when no call of this load waits
  // for that id (answered already, or another load's).
  answer(id: string, answerText: string): boolean {
    const caller = this.take(id);
    if (!caller) return false;
    try {
      caller.resolve(settle(JSON.parse(answerText)));
    } catch (error) {
      caller.reject(typeof error === 'string' ? error : 'malformed answer from the bridge');
    }
    return true;
  }

  // Ends a call that could not be sent.
  fail(id: string, reason: string): void {
    this.take(id)?.reject(reason);
  }

  get size(): number {
    return this.waiting.size;
  }

  private take(id: string): Caller | undefined {
    const caller = this.waiting.get(id);
    this.waiting.delete(id);
    return caller;
  }
}

// A token that another load of the page will not draw again.
export function loadToken(): string {
  const bytes = new Uint8Array(8);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
