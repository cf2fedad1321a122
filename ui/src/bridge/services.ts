// The platform services the page uses, by the operation names the program answers to.
import { invoke, transport, type BridgeEvent } from './index';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

// File dialog, open: several files, starting in `folder` when given. Answers a path, a list of
// paths, or nothing when cancelled.
export function openFilesDialog(filters: DialogFilter[], folder?: string | null): Promise<string | string[] | null> {
  return invoke('dialog.open', folder ? { multiple: true, filters, defaultPath: folder } : { multiple: true, filters });
}

// File dialog, save: answers the chosen path, or nothing when cancelled.
export function saveFileDialog(defaultPath: string, filter: DialogFilter): Promise<string | null> {
  return invoke('dialog.save', { defaultPath, filters: [filter] });
}

// One key-value store file of the program's data folder.
export interface KeyValueStore {
  get<T = unknown>(key: string): Promise<T | null>;
  // With `untilCleanExit` the member is left out of the file when the application ends cleanly.
  set(key: string, value: unknown, options?: { untilCleanExit?: boolean }): Promise<void>;
  has(key: string): Promise<boolean>;
  save(): Promise<void>;
}

// Opens a store file by its name, with empty defaults and automatic saving off: the page saves
// explicitly after each change.
export async function loadStore(path: string): Promise<KeyValueStore> {
  await invoke('store.load', { path, defaults: {}, autoSave: false });
  return {
    get: (key) => invoke('store.get', { path, key }),
    set: async (key, value, options) => {
      await invoke('store.set', options?.untilCleanExit ? { path, key, value, untilCleanExit: true } : { path, key, value });
    },
    has: (key) => invoke('store.has', { path, key }),
    save: async () => {
      await invoke('store.save', { path });
    },
  };
}

// Opens an http or https address with the system's browser.
export async function openInBrowser(url: string): Promise<void> {
  await invoke('shell.open', { path: url });
}

// Restarts the application.
export async function relaunch(): Promise<void> {
  await invoke('process.relaunch', {});
}

export async function exitApp(code = 0): Promise<void> {
  await invoke('process.exit', { code });
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[] }
  | { type: 'over' }
  | { type: 'drop'; paths: string[] }
  | { type: 'leave' };

// Subscribes to the window's drag-and-drop events; resolves with the function that cancels the
// subscription.
export async function onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<() => void> {
  return transport().listen((event: BridgeEvent) => {
    if (event.event === 'drag-drop') handler(event.payload as DragDropEvent);
  });
}

// Files the program was asked to open (on its command line, or by a later start of it), oldest
// first; each is given once.
export function takeOpenedFiles(): Promise<string[]> {
  return invoke('window.take_opened_files', {});
}

// Subscribes to the note that more opened files are waiting; resolves with the function that
// cancels the subscription.
export async function onOpenedFilesEvent(handler: () => void): Promise<() => void> {
  return transport().listen((event: BridgeEvent) => {
    if (event.event === 'open-files') handler();
  });
}
