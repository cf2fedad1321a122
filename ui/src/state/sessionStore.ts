// The kept session in its store file. Every write marks it to last only until a clean exit, and
// so does reading it at start: after a clean close the next start finds nothing, after a crash it
// finds the last session written.
import { loadStore } from '../bridge/services';
import { readSavedSession, SESSION_FILE, SESSION_KEY, type SavedSession, type SessionOptions } from './session';

export async function readKeptSession(defaults: SessionOptions): Promise<SavedSession | null> {
  const store = await loadStore(SESSION_FILE);
  const value = await store.get(SESSION_KEY);
  if (value === null) return null;
  await store.set(SESSION_KEY, value, { untilCleanExit: true });
  return readSavedSession(value, defaults);
}

export async function writeSession(session: SavedSession): Promise<void> {
  const store = await loadStore(SESSION_FILE);
  await store.set(SESSION_KEY, session, { untilCleanExit: true });
  await store.save();
}

// Writes the latest of the values it is given, at most `delayMs` after the first change that was
// not written yet and one write at a time, so that an end at any moment loses at most the changes
// of the last moments. Failures are ignored: the next change tries again.
export class SessionWriter<T> {
  private pending: { value: T } | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private writing = false;

  constructor(
    private readonly write: (value: T) => Promise<void>,
    private readonly delayMs = 300,
  ) {}

  offer(value: T): void {
    this.pending = { value };
    if (this.timer === undefined && !this.writing) this.timer = setTimeout(() => void this.flush(), this.delayMs);
  }

  private async flush(): Promise<void> {
    this.timer = undefined;
    this.writing = true;
    while (this.pending !== null) {
      const { value } = this.pending;
      this.pending = null;
      await this.write(value).catch(() => {});
    }
    this.writing = false;
  }
}
