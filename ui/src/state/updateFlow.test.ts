import {
  cancelDownload,
  checkForUpdates,
  downloadAndInstall,
  DownloadProgress,
  initialUpdateCard,
  percentOf,
  showInstallKind,
  UPDATE_CANCELLED,
  type DownloadEvent,
  type UpdateCard,
  type UpdateServices,
} from './updateFlow';

// Runs a flow against stand-in services and records every card it showed.
function harness(overrides: Partial<UpdateServices> = {}) {
  const shown: UpdateCard[] = [];
  const logged: [string, unknown][] = [];
  let card: UpdateCard = initialUpdateCard;
  const services: UpdateServices = {
    check: async () => null,
    downloadAndInstall: async () => {},
    cancel: async () => {},
    systemInstall: async () => null,
    relaunch: vi.fn(async () => {}),
    log: (label, error) => logged.push([label, error]),
    ...overrides,
  };
  const setCard = (change: (card: UpdateCard) => UpdateCard) => {
    card = change(card);
    shown.push(card);
  };
  return { services, setCard, shown, logged, card: () => card, statuses: () => shown.map((c) => c.status) };
}

function download(events: DownloadEvent[]) {
  return async (_update: unknown, onEvent: (event: DownloadEvent) => void) => events.forEach(onEvent);
}

describe('download percentage', () => {
  it.each([
    [1, 8, 13], // 12.5 rounds up
    [3, 8, 38], // 37.5 rounds up
    [1, 3, 33],
    [2, 3, 67],
    [0, 5, 0],
    [5, 5, 100],
    [7, 5, 100], // more than announced never overfills the bar
  ])('%i of %i is %i %%', (received, total, percent) => {
    expect(percentOf(received, total)).toBe(percent);
  });

  it('follows 2,000,000 bytes in pieces of 500,000 through 0, 25, 50, 75 and 100 %', () => {
    const progress = new DownloadProgress();
    const seen = [
      progress.next({ event: 'Started', data: { contentLength: 2_000_000 } }),
      ...[1, 2, 3, 4].map(() => progress.next({ event: 'Progress', data: { chunkLength: 500_000 } })),
      progress.next({ event: 'Finished' }),
    ];
    expect(seen).toEqual([null, 25, 50, 75, 100, 100]);
  });

  it('stays at 0 % without a content length until the download finishes', () => {
    const progress = new DownloadProgress();
    expect(progress.next({ event: 'Started', data: {} })).toBeNull();
    expect(progress.next({ event: 'Progress', data: { chunkLength: 10 } })).toBeNull();
    expect(progress.next({ event: 'Finished' })).toBe(100);
  });
});

describe('check', () => {
  it.each([
    ['no newer version', null, 'up-to-date', null],
    ['a newer version', { version: '0.1.4' }, 'available', '0.1.4'],
  ])('%s', async (_name, answer, status, version) => {
    const h = harness({ check: async () => answer });
    await checkForUpdates(h.services, h.setCard);
    expect(h.statuses()).toEqual(['checking', status]);
    expect(h.card().version).toBe(version);
    expect(h.logged).toEqual([]);
  });

  it('shows a failed check as a failure with its text, logs it, and offers the check again', async () => {
    const h = harness({
      check: async () => {
        throw 'could not fetch https://cdn.colvane.app/colvane/latest.json: Could not resolve host';
      },
    });
    await checkForUpdates(h.services, h.setCard);
    expect(h.card()).toEqual({
      ...initialUpdateCard,
      status: 'failed',
      failure: {
        title: 'Update check failed',
        message: 'could not fetch https://cdn.colvane.app/colvane/latest.json: Could not resolve host',
      },
    });
    expect(h.logged).toEqual([
      ['Update check failed:', 'could not fetch https://cdn.colvane.app/colvane/latest.json: Could not resolve host'],
    ]);
    // A new check starts clean.
    h.services.check = async () => null;
    await checkForUpdates(h.services, h.setCard);
    expect(h.card()).toEqual({ ...initialUpdateCard, status: 'up-to-date' });
  });
});

describe('download and install', () => {
  it('shows each percentage, then relaunches', async () => {
    const h = harness({
      check: async () => ({ version: '0.1.4' }),
      downloadAndInstall: download([
        { event: 'Started', data: { contentLength: 2_000_000 } },
        ...[1, 2, 3, 4].map(() => ({ event: 'Progress' as const, data: { chunkLength: 500_000 } })),
        { event: 'Finished' },
      ]),
    });
    await downloadAndInstall(h.services, h.setCard);
    expect(h.shown.map((c) => [c.status, c.progress])).toEqual([
      ['downloading', 0],
      ['downloading', 25],
      ['downloading', 50],
      ['downloading', 75],
      ['downloading', 100],
      ['downloading', 100],
    ]);
    expect(h.services.relaunch).toHaveBeenCalledOnce();
  });

  it('ends up to date without downloading when the second check finds nothing', async () => {
    const install = vi.fn(async () => {});
    const h = harness({ check: async () => null, downloadAndInstall: install });
    await downloadAndInstall(h.services, h.setCard);
    expect(h.statuses()).toEqual(['downloading', 'up-to-date']);
    expect(install).not.toHaveBeenCalled();
    expect(h.services.relaunch).not.toHaveBeenCalled();
  });

  const failures: [string, Partial<UpdateServices>, boolean][] = [
    ['the second check', { check: async () => Promise.reject('feed unreachable') }, false],
    ['the download', { downloadAndInstall: async () => Promise.reject('feed unreachable') }, false],
    ['the relaunch', { relaunch: vi.fn(async () => Promise.reject('feed unreachable')) }, true],
  ];
  it.each(failures)('a failure of %s shows "Update failed", never "You\'re up to date"', async (_what, failing, relaunched) => {
    const h = harness({ check: async () => ({ version: '0.1.4' }), ...failing });
    await downloadAndInstall(h.services, h.setCard);
    expect(h.card().status).toBe('failed');
    expect(h.card().failure).toEqual({ title: 'Update failed', message: 'feed unreachable' });
    expect(h.logged).toEqual([['Update download/install failed:', 'feed unreachable']]);
    expect(h.statuses()).not.toContain('up-to-date');
    expect(vi.mocked(h.services.relaunch).mock.calls.length > 0).toBe(relaunched);
  });
});

describe('cancel', () => {
  it('offers the same version again at once, without a failure or a log line', async () => {
    let finish!: (error: unknown) => void;
    const h = harness({
      check: async () => ({ version: '0.1.4' }),
      downloadAndInstall: () => new Promise<void>((_resolve, reject) => (finish = reject)),
      cancel: vi.fn(async () => finish(UPDATE_CANCELLED)),
    });
    const download = downloadAndInstall(h.services, h.setCard);
    await vi.waitFor(() => expect(finish).toBeDefined());
    await cancelDownload(h.services, h.setCard);
    await download;
    expect(h.services.cancel).toHaveBeenCalledOnce();
    expect(h.shown.map((c) => [c.status, c.cancelling])).toEqual([
      ['downloading', false],
      ['downloading', true],
      ['available', false],
    ]);
    expect(h.card()).toEqual({ ...initialUpdateCard, status: 'available', version: null });
    expect(h.logged).toEqual([]);
    expect(h.services.relaunch).not.toHaveBeenCalled();
  });

  it('a cancel that the program refuses lets the download go on', async () => {
    const h = harness({ cancel: async () => Promise.reject('no') });
    h.setCard(() => ({ ...initialUpdateCard, status: 'downloading', progress: 10 }));
    await cancelDownload(h.services, h.setCard);
    expect(h.card()).toEqual({ ...initialUpdateCard, status: 'downloading', progress: 10, cancelling: false });
    expect(h.logged).toEqual([['Update cancel failed:', 'no']]);
  });
});

describe('install kind', () => {
  it.each([
    ['a per-user install keeps the check', async () => null, 'idle', null],
    ['an older program that does not answer keeps the check', async () => Promise.reject('unknown'), 'idle', null],
    [
      'a system install shows the text instead',
      async () => "Installed by the system's package manager: update it with apt",
      'system',
      "Installed by the system's package manager: update it with apt",
    ],
  ])('%s', async (_name, systemInstall, status, notice) => {
    const h = harness({ systemInstall });
    await showInstallKind(h.services, h.setCard);
    expect(h.card().status).toBe(status);
    expect(h.card().notice).toBe(notice);
  });
});

describe('update failures of every kind', () => {
  it.each<[string, unknown, string]>([
    ['a text', 'signature check failed', 'signature check failed'],
    ['an Error', new Error('No space left on device (os error 28)'), 'No space left on device (os error 28)'],
    ['anything else', 42, '42'],
  ])('a failure thrown as %s shows its text', async (_, thrown, message) => {
    const h = harness({
      check: async () => ({ version: '0.1.4' }),
      downloadAndInstall: async () => {
        throw thrown;
      },
    });
    await downloadAndInstall(h.services, h.setCard);
    expect(h.card().failure).toEqual({ title: 'Update failed', message });
  });

  it('a download that starts without telling anything keeps the bar at 0 %', () => {
    const progress = new DownloadProgress();
    expect(progress.next({ event: 'Started' } as unknown as DownloadEvent)).toBeNull();
    expect(progress.next({ event: 'Progress', data: { chunkLength: 10 } })).toBeNull();
  });
});
