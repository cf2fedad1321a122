import { setTransport } from '../bridge';
import { StubTransport } from '../bridge/stub';
import { loadPresetsAtStartup } from './startup';

afterEach(() => setTransport(undefined));

describe('the start-up preset list', () => {
  it.each<[string, () => unknown]>([
    ['an answer that is not a list', () => ({ name: 'P' })],
    ['a failed listing', () => {
      throw 'Could not read the presets folder';
    }],
  ])('is empty after %s', async (_, answer) => {
    setTransport(new StubTransport({ migrate_presets_from_store: () => null, load_all_presets: answer }));
    await expect(loadPresetsAtStartup()).resolves.toEqual([]);
  });
});
