import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { setTransport } from '../../bridge';
import { StubTransport } from '../../bridge/stub';
import type { DownloadEvent, UpdateServices } from '../../state/updateFlow';
import { SettingsTab, WEB_SITE } from './SettingsTab';

// Stand-in services whose answers the test releases one at a time.
function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function services(overrides: Partial<UpdateServices> = {}): UpdateServices {
  return {
    check: async () => null,
    downloadAndInstall: async () => {},
    cancel: async () => {},
    systemInstall: async () => null,
    relaunch: async () => {},
    log: () => {},
    ...overrides,
  };
}

const click = async (name: string) => {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
};

afterEach(() => {
  cleanup();
  setTransport(undefined);
});

describe('SettingsTab', () => {
  it('opens the web site in the browser, and in a new window when the shell refuses', async () => {
    const stub = new StubTransport({ 'shell.open': () => null });
    setTransport(stub);
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    render(<SettingsTab services={services()} />);
    await click(WEB_SITE);
    expect(stub.calls).toEqual([{ name: 'shell.open', args: { path: WEB_SITE } }]);
    expect(open).not.toHaveBeenCalled();

    stub.on('shell.open', () => {
      throw 'no browser';
    });
    await click(WEB_SITE);
    expect(open).toHaveBeenCalledWith(WEB_SITE, '_blank');
    open.mockRestore();
  });

  it('checks on a click and shows the answer', async () => {
    const check = pending<{ version: string } | null>();
    render(<SettingsTab services={services({ check: () => check.promise })} />);
    expect(screen.getByRole('heading', { name: 'Update' })).toBeTruthy();
    await click('Check for updates');
    expect(screen.getByText('Checking for updates...')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Check for updates' })).toBeNull();
    await act(async () => check.resolve({ version: '0.1.4' }));
    expect(screen.getByRole('status').textContent).toBe('Version 0.1.4 is available');
    expect(screen.getByRole('button', { name: 'Download and install' })).toBeTruthy();
  });

  it('shows a failed check in the error box with the check button again', async () => {
    render(
      <SettingsTab
        services={services({
          check: async () => {
            throw 'could not fetch https://127.0.0.1:1/colvane/latest.json: Connection refused';
          },
        })}
      />,
    );
    await click('Check for updates');
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe(
      'Update check failedcould not fetch https://127.0.0.1:1/colvane/latest.json: Connection refused',
    );
    expect(screen.queryByText("You're up to date")).toBeNull();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeTruthy();
  });

  it('shows the download percentage and its bar, then an install failure', async () => {
    let send!: (event: DownloadEvent) => void;
    const install = pending<void>();
    render(
      <SettingsTab
        services={services({
          check: async () => ({ version: '0.1.4' }),
          downloadAndInstall: (_update, onEvent) => {
            send = onEvent;
            return install.promise;
          },
        })}
      />,
    );
    await click('Check for updates');
    await click('Download and install');
    const bar = () => screen.getByRole('progressbar', { name: 'Download progress' });
    expect(screen.getByText('Downloading update... 0%')).toBeTruthy();
    await act(async () => {
      send({ event: 'Started', data: { contentLength: 8 } });
      send({ event: 'Progress', data: { chunkLength: 3 } });
    });
    expect(screen.getByText('Downloading update... 38%')).toBeTruthy();
    expect((bar().firstElementChild as HTMLElement).style.width).toBe('38%');
    await act(async () => install.reject('the update\'s signature does not verify'));
    expect(screen.getByRole('alert').textContent).toBe("Update failedthe update's signature does not verify");
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeTruthy();
  });

  it('cancels a download with the Cancel button and offers the version again', async () => {
    const install = pending<void>();
    const cancel = vi.fn(async () => install.reject('the update was cancelled'));
    render(
      <SettingsTab
        services={services({
          check: async () => ({ version: '0.1.4' }),
          downloadAndInstall: () => install.promise,
          cancel,
        })}
      />,
    );
    await click('Check for updates');
    await click('Download and install');
    await click('Cancel');
    expect(cancel).toHaveBeenCalledOnce();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Version 0.1.4 is available');
    expect(screen.getByRole('button', { name: 'Download and install' })).toBeTruthy();
  });

  it('shows a system install\'s text and no button', async () => {
    const text = "Installed by the system's package manager: update it with apt";
    render(<SettingsTab services={services({ systemInstall: async () => text })} />);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Check for updates' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Download and install' })).toBeNull();
  });

  it('starts afresh when shown again', async () => {
    const view = render(<SettingsTab services={services({ check: async () => ({ version: '0.1.4' }) })} />);
    await click('Check for updates');
    expect(screen.getByRole('button', { name: 'Download and install' })).toBeTruthy();
    view.unmount();
    render(<SettingsTab services={services()} />);
    expect(screen.getByRole('button', { name: 'Check for updates' })).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
  });
});
