// The start-up preset calls: move presets an earlier version kept in the settings store into
// preset files, then list the preset files. A failed move is ignored: the old store keeps its
// presets for the next try, and the preset files already on disk are still listed. A failed
// listing leaves the list empty. Documents the page cannot read are left out.
import { invoke } from '../bridge';
import { readPresetDocument } from '../presets/presetDocument';
import { oneEntryPerName } from '../presets/presetList';
import type { PresetDocument } from '../types';

export async function loadPresetsAtStartup(): Promise<PresetDocument[]> {
  await invoke('migrate_presets_from_store').catch(() => {});
  try {
    const stored = await invoke<unknown>('load_all_presets');
    if (!Array.isArray(stored)) return [];
    const readable = stored.map(readPresetDocument).filter((doc): doc is PresetDocument => doc !== null);
    return oneEntryPerName(readable);
  } catch {
    return [];
  }
}
