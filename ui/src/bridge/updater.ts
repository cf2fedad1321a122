// The self-updater and process services as the Update card uses them.
import type { DownloadEvent, UpdateInfo, UpdateServices } from '../state/updateFlow';
import { invoke, transport, type BridgeEvent } from './index';
import { relaunch } from './services';

// The program pushes each download event under this name while a download runs.
export const DOWNLOAD_EVENT = 'updater-download';

// Asks the update endpoints for a newer release: its description, or nothing.
export function checkForUpdate(): Promise<UpdateInfo | null> {
  return invoke('updater.check');
}

// Downloads, verifies and installs `update`; resolves once it is installed.
export async function downloadAndInstallUpdate(
  update: UpdateInfo,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const stop = transport().listen((event: BridgeEvent) => {
    if (event.event === DOWNLOAD_EVENT) onEvent(event.payload as unknown as DownloadEvent);
  });
  try {
    await invoke('updater.download_and_install', { version: update.version });
  } finally {
    stop();
  }
}

// Ends the running download; it then fails with "the update was cancelled".
export async function cancelUpdate(): Promise<void> {
  await invoke('updater.cancel');
}

// Nothing, or the text to show when the system's package manager updates this install.
export function systemInstall(): Promise<string | null> {
  return invoke('updater.system_install');
}

export const bridgeUpdateServices: UpdateServices = {
  check: checkForUpdate,
  downloadAndInstall: downloadAndInstallUpdate,
  cancel: cancelUpdate,
  systemInstall,
  relaunch,
  log: (label, error) => console.error(label, error),
};
