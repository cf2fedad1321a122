// The "Update" card's decisions: which state follows a click, a check's answer, each download
// event, a cancel and a failure. The card itself only renders a `UpdateCard` and calls
// `showInstallKind` when shown, then `checkForUpdates`, `downloadAndInstall` or `cancelDownload`.
//
// A failure is shown as a failure ("Update check failed" / "Update failed" with the error text and
// the "Check for updates" button again), never as "You're up to date": a user must not be left on
// an old version believing it is current. The log still receives the error. A cancelled download
// offers the same version again at once. An install that the system's package manager updates
// shows the program's text for it ("system") and offers nothing to download.

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'up-to-date' | 'downloading' | 'failed' | 'system';

export const CHECK_FAILED = 'Update check failed';
export const UPDATE_FAILED = 'Update failed';
// What the program answers for a download that the user cancelled.
export const UPDATE_CANCELLED = 'the update was cancelled';

export interface UpdateCard {
  status: UpdateStatus;
  version: string | null;
  progress: number | null; // whole percent, 0 to 100
  failure: { title: typeof CHECK_FAILED | typeof UPDATE_FAILED; message: string } | null;
  cancelling: boolean; // "Cancel" was clicked and the download has not ended yet
  notice: string | null; // the "system" status's text
}

export const initialUpdateCard: UpdateCard = {
  status: 'idle',
  version: null,
  progress: null,
  failure: null,
  cancelling: false,
  notice: null,
};

// What the updater service answers for a newer release.
export interface UpdateInfo {
  version: string;
  currentVersion?: string;
  notes?: string;
  date?: string;
}

// One progress event of a download.
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

// The services the flow drives; the page passes the bridge's, tests pass stand-ins.
export interface UpdateServices {
  check(): Promise<UpdateInfo | null>;
  downloadAndInstall(update: UpdateInfo, onEvent: (event: DownloadEvent) => void): Promise<void>;
  // Ends a running download; it then fails with UPDATE_CANCELLED.
  cancel(): Promise<void>;
  // Nothing, or the text to show when the system's package manager updates this install.
  systemInstall(): Promise<string | null>;
  relaunch(): Promise<void>;
  log(label: string, error: unknown): void;
}

// received / total as a whole percent, rounded to the nearest, halves upward; at most 100 (a
// server that sends more than it announced does not overfill the bar).
export function percentOf(received: number, total: number): number {
  return Math.min(100, Math.floor((received * 100) / total + 0.5));
}

// Follows one download's events: the percentage after each, or null when it does not change.
export class DownloadProgress {
  private total = 0;
  private received = 0;

  next(event: DownloadEvent): number | null {
    switch (event.event) {
      case 'Started':
        if (typeof event.data?.contentLength === 'number') this.total = event.data.contentLength;
        return null;
      case 'Progress':
        this.received += event.data.chunkLength;
        // Without a length the bar stays at 0 % until the download finishes.
        return this.total > 0 ? percentOf(this.received, this.total) : null;
      case 'Finished':
        return 100;
    }
  }
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

type SetCard = (change: (card: UpdateCard) => UpdateCard) => void;

// "Check for updates".
export async function checkForUpdates(services: UpdateServices, setCard: SetCard): Promise<void> {
  setCard(() => ({ ...initialUpdateCard, status: 'checking' }));
  try {
    const update = await services.check();
    setCard((card) =>
      update ? { ...card, status: 'available', version: update.version } : { ...card, status: 'up-to-date' },
    );
  } catch (error) {
    services.log('Update check failed:', error);
    setCard((card) => ({ ...card, status: 'failed', failure: { title: CHECK_FAILED, message: errorText(error) } }));
  }
}

// When the card is shown: an install of the system's package manager shows its text instead of
// the check. Not knowing leaves the card as it is.
export async function showInstallKind(services: UpdateServices, setCard: SetCard): Promise<void> {
  try {
    const notice = await services.systemInstall();
    if (notice) setCard(() => ({ ...initialUpdateCard, status: 'system', notice }));
  } catch {
    // An older program without the question: it offers updates as before.
  }
}

// "Cancel" while downloading: the download then ends with UPDATE_CANCELLED.
export async function cancelDownload(services: UpdateServices, setCard: SetCard): Promise<void> {
  setCard((card) => (card.status === 'downloading' ? { ...card, cancelling: true } : card));
  try {
    await services.cancel();
  } catch (error) {
    services.log('Update cancel failed:', error);
    setCard((card) => ({ ...card, cancelling: false }));
  }
}

// "Download and install": checks again, downloads with progress, installs, relaunches.
export async function downloadAndInstall(services: UpdateServices, setCard: SetCard): Promise<void> {
  setCard((card) => ({ ...card, status: 'downloading', progress: 0, failure: null, cancelling: false }));
  try {
    const update = await services.check();
    if (!update) {
      setCard((card) => ({ ...card, status: 'up-to-date' }));
      return;
    }
    const progress = new DownloadProgress();
    await services.downloadAndInstall(update, (event) => {
      const percent = progress.next(event);
      if (percent !== null) setCard((card) => ({ ...card, progress: percent }));
    });
    await services.relaunch();
  } catch (error) {
    if (errorText(error) === UPDATE_CANCELLED) {
      setCard((card) => ({ ...card, status: 'available', progress: null, cancelling: false }));
      return;
    }
    services.log('Update download/install failed:', error);
    setCard((card) => ({
      ...card,
      status: 'failed',
      cancelling: false,
      failure: { title: UPDATE_FAILED, message: errorText(error) },
    }));
  }
}
