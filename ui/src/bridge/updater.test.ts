import { setTransport } from './index';
import { StubTransport } from './stub';
import { downloadAndInstallUpdate } from './updater';

afterEach(() => setTransport(undefined));

describe('downloadAndInstallUpdate', () => {
  it('passes on the download events pushed while it runs, and only those, then stops listening', async () => {
    const stub = new StubTransport();
    stub.on('updater.download_and_install', () => {
      stub.emit({ event: 'drag-drop', payload: { type: 'over' } });
      stub.emit({ event: 'updater-download', payload: { event: 'Started', data: { contentLength: 4 } } });
      stub.emit({ event: 'updater-download', payload: { event: 'Finished' } });
      return null;
    });
    setTransport(stub);
    const seen: unknown[] = [];
    await downloadAndInstallUpdate({ version: '0.1.4' }, (event) => seen.push(event));
    expect(stub.calls).toEqual([{ name: 'updater.download_and_install', args: { version: '0.1.4' } }]);
    expect(seen).toEqual([{ event: 'Started', data: { contentLength: 4 } }, { event: 'Finished' }]);
    expect(stub.listenerCount).toBe(0);
  });

  it('stops listening after a failure too', async () => {
    const stub = new StubTransport({
      'updater.download_and_install': () => {
        throw 'the update is signed with key 1, not the trusted key 2';
      },
    });
    setTransport(stub);
    await expect(downloadAndInstallUpdate({ version: '0.1.4' }, () => {})).rejects.toBe(
      'the update is signed with key 1, not the trusted key 2',
    );
    expect(stub.listenerCount).toBe(0);
  });
});
