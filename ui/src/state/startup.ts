// The start-up preset calls: move presets an earlier version kept in the settings store into
// preset files, then list the preset files. Either failure leaves the list empty; a failed
// migration means no listing is tried.
import { invoke } from '../bridge';
import type { PresetDocument } from '../types';

export async function loadPresetsAtStartup(): Promise<PresetDocument[]> {
  try {
    await invoke('migrate_presets_from_store');
    const presets = await invoke<unknown>('load_all_presets');
    return Array.isArray(presets) ? (presets as PresetDocument[]) : [];
  } catch {
    return [];
  }
}
