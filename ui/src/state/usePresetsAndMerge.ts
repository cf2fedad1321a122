// The page's actions around merging and presets: Merge & Save, saving a preset, and the Apply
// tab's quick run, Edit, Delete and folder button. They read the page state as it is when they
// act, through `current`, so a merge takes its arguments after the save dialog has closed.
import { useCallback, type Dispatch, type RefObject, type SetStateAction } from 'react';
import { invoke } from '../bridge';
import { runMerge } from '../merge/mergeRun';
import { validFiles } from '../presets/fileColumns';
import { buildPresetDocument } from '../presets/presetDocument';
import { explainedRefusal } from '../presets/presetMismatch';
import { withSavedPreset, withoutPreset } from '../presets/presetList';
import { preparePresetFiles, type Probe } from '../presets/presetProbes';
import { quickRunRequest, takeOverForEditing, takeOverForQuickRun } from '../presets/presetTakeOver';
import { probeSheetArgs } from '../intake/reprobe';
import type { MergeRequest, ParsedFileMeta, PresetDocument } from '../types';
import { fileActions } from './fileActions';
import { withFiles } from './fileUpkeep';
import type { PageState } from './pageState';
import { explainMergeFailure } from './rowNotes';

const probeSheet: Probe = (path, choice) => invoke<ParsedFileMeta>('probe_sheet', probeSheetArgs(path, choice));

// The page with the preset's sheets listed and its delimiters read with, or why it cannot be.
async function preparedState(doc: PresetDocument, state: PageState): Promise<{ state: PageState } | { message: string }> {
  const prepared = await preparePresetFiles(doc, state.files, probeSheet);
  return prepared.message !== undefined ? { message: prepared.message } : { state: withFiles(state, prepared.files) };
}

export function usePresetsAndMerge(
  current: RefObject<PageState>,
  setState: Dispatch<SetStateAction<PageState>>,
  buildMergeRequest: (state: PageState, outputPath: string) => MergeRequest,
) {
  const update = useCallback((changes: Partial<PageState>) => setState((s) => ({ ...s, ...changes })), [setState]);

  // What follows a merge for the rows: after a success every file was read, so none is gone;
  // after a not-found failure the gone files are marked and named under the message.
  const afterMerge = useCallback(
    async (failure: string | null): Promise<string | null> => {
      if (failure === null) {
        setState((s) => (s.lastOutputPath !== null ? fileActions.clearMissing()(s) : s));
        return null;
      }
      const askMissing = (paths: string[]) => invoke<string[]>('missing_files', { paths });
      const explained = await explainMergeFailure(failure, current.current.files, askMissing);
      if (explained.message === failure) return failure;
      setState((s) => {
        const marked = fileActions.markMissing(explained.missing)(s);
        return marked.mergeError === failure ? { ...marked, mergeError: explained.message } : marked;
      });
      return explained.message;
    },
    [current, setState],
  );

  const mergeAndSave = useCallback(async () => {
    const state = current.current;
    if (validFiles(state.files).length === 0) return;
    await afterMerge(await runMerge(state.format, (outputPath) => buildMergeRequest(current.current, outputPath), update));
  }, [current, update, buildMergeRequest, afterMerge]);

  // A preset counts as saved only once its file is written: otherwise the program's message shows
  // in the panel and the list stays as it was.
  const savePreset = useCallback(
    async (name: string) => {
      const doc = buildPresetDocument(name, current.current);
      try {
        await invoke('save_preset_file', { name, data: doc });
      } catch (error) {
        update({ presetSaveError: String(error) });
        return;
      }
      setState((s) => ({
        ...s,
        presets: withSavedPreset(s.presets, doc),
        saveSettingsOpen: false,
        presetNameDraft: '',
        savedPresetName: name,
        presetSaveError: null,
      }));
    },
    [current, setState, update],
  );

  const editPreset = useCallback(
    async (doc: PresetDocument): Promise<string | null> => {
      const prepared = await preparedState(doc, current.current);
      if ('message' in prepared) return prepared.message;
      const result = takeOverForEditing(doc, prepared.state);
      if (result.message !== undefined) return explainedRefusal(result.message, doc, prepared.state.files);
      current.current = result.state;
      setState(result.state);
      return null;
    },
    [current, setState],
  );

  const quickRun = useCallback(
    async (doc: PresetDocument): Promise<string | null> => {
      const prepared = await preparedState(doc, current.current);
      if ('message' in prepared) return prepared.message;
      const result = takeOverForQuickRun(doc, prepared.state);
      if (result.message !== undefined) return explainedRefusal(result.message, doc, prepared.state.files);
      current.current = result.state;
      setState(result.state);
      const taken = result.state;
      return afterMerge(await runMerge(doc.format, (outputPath) => quickRunRequest(doc, taken, outputPath), update));
    },
    [current, setState, update, afterMerge],
  );

  const deletePreset = useCallback(
    async (name: string) => {
      await invoke('delete_preset_file', { name }).catch(() => {});
      setState((s) => ({ ...s, presets: withoutPreset(s.presets, name) }));
    },
    [setState],
  );

  const openPresetsFolder = useCallback(() => {
    invoke('open_presets_folder').catch(() => {});
  }, []);

  return { mergeAndSave, savePreset, editPreset, quickRun, deletePreset, openPresetsFolder };
}
