import { act, renderHook } from '@testing-library/react';
import { useRef, useState } from 'react';
import { setTransport } from '../bridge';
import { StubTransport, type StubHandler } from '../bridge/stub';
import { buildMergeRequest } from '../merge/mergeRequest';
import { entry, preset } from '../testing/fileEntries';
import { initialPageState, type PageState } from './pageState';
import { FILE_NOT_FOUND } from './rowNotes';
import { usePresetsAndMerge } from './usePresetsAndMerge';

function setUp(handlers: Record<string, StubHandler>, start: Partial<PageState> = {}) {
  const transport = new StubTransport(handlers);
  setTransport(transport);
  const files = [entry('jan.csv', ['id', 'name']), entry('feb.csv', ['id', 'name', 'region'])];
  const hook = renderHook(() => {
    const [state, setState] = useState<PageState>({ ...initialPageState(), files, format: 'csv', ...start });
    const current = useRef(state);
    current.current = state;
    return { state, actions: usePresetsAndMerge(current, setState, buildMergeRequest) };
  });
  return { transport, hook, state: () => hook.result.current.state, actions: () => hook.result.current.actions };
}

afterEach(() => setTransport(undefined));

describe('saving a preset', () => {
  it('lists the preset and shows the banner once its file is written', async () => {
    const old = preset({ name: 'Q1/Q2' });
    const { transport, state, actions } = setUp({ save_preset_file: () => null }, { presets: [old, preset({ name: 'B' })], saveSettingsOpen: true, presetNameDraft: 'Q1_Q2' });
    await act(() => actions().savePreset('Q1_Q2'));
    expect(transport.calls[0].name).toBe('save_preset_file');
    expect(transport.calls[0].args).toMatchObject({ name: 'Q1_Q2', data: { name: 'Q1_Q2', fileOrder: ['jan.csv', 'feb.csv'], format: 'csv' } });
    // Q1/Q2 was stored in the same file, so the new preset takes its place.
    expect(state().presets.map((p) => p.name)).toEqual(['B', 'Q1_Q2']);
    expect(state()).toMatchObject({ saveSettingsOpen: false, presetNameDraft: '', savedPresetName: 'Q1_Q2', presetSaveError: null });
  });

  it('a preset that was not stored is not listed and the panel says why', async () => {
    const { state, actions } = setUp(
      { save_preset_file: () => { throw 'File name too long (os error 36)'; } },
      { saveSettingsOpen: true, presetNameDraft: 'x' },
    );
    await act(() => actions().savePreset('x'));
    expect(state()).toMatchObject({ presets: [], saveSettingsOpen: true, presetNameDraft: 'x', savedPresetName: null, presetSaveError: 'File name too long (os error 36)' });
  });
});

describe('Apply tab actions', () => {
  it('a refused quick run changes nothing and calls nothing', async () => {
    const { transport, state, actions } = setUp({});
    const before = state();
    let message: string | null = null;
    await act(async () => {
      message = await actions().quickRun(preset({ matchedColumnOrder: ['city'] }));
    });
    expect(message).toMatch(/^Columns do not match\n"jan\.csv", the first file, has no column "city"\./);
    expect(state()).toBe(before);
    expect(transport.calls).toEqual([]);
  });

  it('a quick run takes the preset over, writes, and keeps the new order after a failure', async () => {
    const { transport, state, actions } = setUp({
      'dialog.save': () => '/out/m.txt',
      merge_and_export: () => { throw 'Could not write file'; },
    }, { activeTab: 'apply' });
    let message: string | null = null;
    await act(async () => {
      message = await actions().quickRun(preset({ fileOrder: ['feb.csv', 'jan.csv'], format: 'txt', matchedColumnOrder: ['name', 'id'] }));
    });
    expect(message).toBe('Could not write file');
    expect(transport.calls[0].args).toMatchObject({ defaultPath: '/data/merged.txt' }); // beside the first input
    expect(transport.calls[1].args).toMatchObject({ files: [{ path: '/data/feb.csv' }, { path: '/data/jan.csv' }], settings: { format: 'txt', strictColumnOrder: true } });
    expect(state().files.map((f) => f.meta.filename)).toEqual(['feb.csv', 'jan.csv']);
    expect(state()).toMatchObject({ activeTab: 'apply', mergeError: 'Could not write file', isMerging: false });
  });

  it('Edit shows the Merge tab; Delete removes the preset once the program answered', async () => {
    const { transport, state, actions } = setUp({ delete_preset_file: () => { throw 'busy'; } }, { activeTab: 'apply', presets: [preset({ name: 'A' }), preset({ name: 'B' })] });
    await act(async () => {
      expect(await actions().editPreset(preset({ name: 'A' }))).toBeNull();
    });
    expect(state().activeTab).toBe('merge');
    await act(() => actions().deletePreset('A'));
    expect(transport.calls).toEqual([{ name: 'delete_preset_file', args: { name: 'A' } }]);
    expect(state().presets.map((p) => p.name)).toEqual(['B']);
  });
});

describe('a merge that finds a listed file gone', () => {
  const NOT_FOUND = 'Could not read file: No such file or directory (os error 2)';

  it("marks that file's row and names it under the program's text; a later success clears the mark", async () => {
    let gone = true;
    const { transport, state, actions } = setUp({
      'dialog.save': () => '/out/m.csv',
      merge_progress: () => null,
      merge_and_export: () => {
        if (gone) throw NOT_FOUND;
        return '/out/m.csv';
      },
      missing_files: (args) => (args.paths as string[]).filter((path) => path.endsWith('feb.csv')),
    });
    await act(() => actions().mergeAndSave());
    expect(transport.calls.find((call) => call.name === 'missing_files')?.args).toEqual({ paths: ['/data/jan.csv', '/data/feb.csv'] });
    expect(state().files.map((file) => file.reprobeError)).toEqual([undefined, FILE_NOT_FOUND]);
    expect(state().mergeError).toBe(`${NOT_FOUND}\n"feb.csv": ${FILE_NOT_FOUND}. Remove it from the list, or add it again from where it is now.`);

    gone = false;
    await act(() => actions().mergeAndSave());
    expect(state().files.map((file) => file.reprobeError)).toEqual([undefined, undefined]);
    expect(state()).toMatchObject({ mergeError: null, lastOutputPath: '/out/m.csv' });
  });

  it('a quick run gives the named text back to the quick bar', async () => {
    const { state, actions } = setUp({
      'dialog.save': () => '/out/m.csv',
      merge_progress: () => null,
      merge_and_export: () => {
        throw NOT_FOUND;
      },
      missing_files: () => ['/data/jan.csv'],
    });
    let message: string | null = null;
    await act(async () => {
      message = await actions().quickRun(preset({ matchedColumnOrder: ['id'] }));
    });
    expect(message).toBe(state().mergeError);
    expect(message).toMatch(/^Could not read file: .*\n"jan\.csv": File not found/);
  });
});
