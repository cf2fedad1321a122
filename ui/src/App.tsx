import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from './bridge';
import { ApplyTab } from './components/ApplyTab/ApplyTab';
import { DropZone } from './components/DropZone/DropZone';
import { FilesPanel } from './components/FilesPanel/FilesPanel';
import { Header } from './components/Header/Header';
import { mergeOptionsOf } from './components/MergeMethodCard/MergeMethodCard';
import { MergeStatus } from './components/MergeStatus/MergeStatus';
import { MergeTab } from './components/MergeTab/MergeTab';
import { RestoreSession } from './components/RestoreSession/RestoreSession';
import { SettingsTab } from './components/SettingsTab/SettingsTab';
import { TabBar } from './components/TabBar/TabBar';
import { Toast } from './components/Toast/Toast';
import { UndoBar } from './components/UndoBar/UndoBar';
import { applyAppearance, readDarkMode, storeDarkMode } from './state/appearance';
import { initialPageState, type PageState } from './state/pageState';
import { buildMergeRequest } from './merge/mergeRequest';
import { cancelMerge } from './merge/mergeRun';
import { xlsxWarning } from './merge/xlsxLimits';
import { validFiles } from './presets/fileColumns';
import { loadPresetsAtStartup } from './state/startup';
import { afterSettingsButton, type Tab } from './state/tabs';
import type { StateChange } from './state/fileActions';
import { useFileIntake } from './state/useFileIntake';
import { usePresetsAndMerge } from './state/usePresetsAndMerge';
import { useSession } from './state/useSession';
import { useToast } from './state/useToast';
import { useOpenedFiles } from './state/useOpenedFiles';
import { useScrollbarGutter } from './state/useScrollbarGutter';
import { useUndo } from './state/useUndo';
import { presetIsListed, removedAt, restoreAt } from './state/undo';
import { useWindowDragDrop } from './state/useWindowDragDrop';
import type { FileEntry } from './types';
import './App.css';

const VIEW_LABELS: Record<Tab, string> = { merge: 'Merge', apply: 'Apply', settings: 'Settings' };

export interface AppProps {
  // Where dropped paths go (default: the file intake), with the file list as it was when the drop arrived.
  onPathsDropped?: (paths: string[], files: FileEntry[]) => void;
}

export function App({ onPathsDropped }: AppProps) {
  const [state, setState] = useState<PageState>(initialPageState);
  const update = useCallback((changes: Partial<PageState>) => setState((s) => ({ ...s, ...changes })), []);
  const apply = useCallback((change: StateChange) => setState(change), []);
  const { intake, stopReading } = useFileIntake(state.files, apply);
  // The state as last drawn, for actions that read it after awaiting a dialog or the program.
  const current = useRef(state);
  current.current = state;
  const actions = usePresetsAndMerge(current, setState, buildMergeRequest);
  const valid = validFiles(state.files);

  // Start-up: the appearance, the preset calls and the drag-and-drop subscription start together.
  useEffect(() => {
    readDarkMode().then(
      (darkMode) => {
        update({ darkMode });
        applyAppearance(darkMode);
      },
      () => {},
    );
    loadPresetsAtStartup().then((presets) => {
      if (presets.length > 0) update({ presets });
    });
  }, [update]);

  useWindowDragDrop(state.files, (isDraggingOver) => update({ isDraggingOver }), onPathsDropped ?? intake);
  useOpenedFiles(state.files, onPathsDropped ?? intake);

  const toast = useToast(state.lastOutputPath);
  const session = useSession(state, apply);

  // A note about a merge of other files is stale once the list changes.
  const listed = state.files.map((file) => file.meta.path).join('\n');
  const firstList = useRef(listed);
  useEffect(() => {
    if (listed === firstList.current) return;
    firstList.current = listed;
    update({ mergeError: null, mergeNotice: null });
  }, [listed, update]);
  const { offer, offerUndo, dismiss, takeUndo } = useUndo();
  const filesBox = useScrollbarGutter<HTMLDivElement>();
  const tabBox = useScrollbarGutter<HTMLDivElement>();

  // The preset file goes to the desktop's trash; "Undo" saves the document the page still holds again.
  const deletePreset = async (name: string) => {
    const removed = removedAt(state.presets, [state.presets.findIndex((preset) => preset.name === name)]);
    await actions.deletePreset(name);
    if (removed.length === 0) return;
    offerUndo(`Deleted "${name}"`, () => {
      const { item } = removed[0];
      invoke('save_preset_file', { name: item.name, data: item }).then(
        () => setState((s) => ({ ...s, presets: restoreAt(s.presets, removed, presetIsListed) })),
        (error) => offerUndo(`"${name}" could not be restored: ${String(error)}`, null),
      );
    });
  };

  const toggleAppearance = () => {
    const darkMode = !state.darkMode;
    update({ darkMode });
    applyAppearance(darkMode);
    storeDarkMode(darkMode).catch(() => {});
  };

  const openFolder = () => {
    if (state.lastOutputPath !== null) invoke('reveal_in_explorer', { path: state.lastOutputPath }).catch(() => {});
  };

  return (
    <div className={`appContent${state.isDraggingOver ? ' is-dragging' : ''}`} data-testid="content">
      <Header
        darkMode={state.darkMode}
        settingsOpen={state.activeTab === 'settings'}
        onToggleAppearance={toggleAppearance}
        onSettings={() => update({ activeTab: afterSettingsButton(state.activeTab) })}
      />
      <main className="appBody">
        <section className="appColumn appColumn-left">
          <DropZone onFilesAdded={(paths) => intake(paths)} isDraggingOver={state.isDraggingOver} compact={state.files.length > 0 || state.readingPaths.length > 0} />
          {session.label !== null && (
            <RestoreSession label={session.label} restoring={session.restoring} onRestore={session.restore} onDismiss={session.dismiss} />
          )}
          <div className="appColumn-scroll" ref={filesBox}>
            <FilesPanel state={state} apply={apply} offerUndo={offerUndo} stopReading={stopReading} />
          </div>
        </section>
        <section className="appColumn appColumn-right">
          <TabBar activeTab={state.activeTab} onSelect={(activeTab) => update({ activeTab })} />
          <div
            className="appTabContent"
            ref={tabBox}
            role="tabpanel"
            aria-label={VIEW_LABELS[state.activeTab]}
            data-view={state.activeTab}
          >
            {state.activeTab === 'merge' && (
              <MergeTab
                files={valid}
                rowCount={state.files.reduce((sum, file) => sum + file.meta.rowCount, 0)}
                options={mergeOptionsOf(state)}
                format={state.format}
                numbersAsNumbers={state.numbersAsNumbers}
                xlsxWarning={xlsxWarning(state)}
                splitSheets={state.splitSheets}
                isMerging={state.isMerging}
                mergeError={state.mergeError}
                savePanel={state}
                previewRequest={buildMergeRequest(state, '')}
                onOptions={update}
                onFormat={(format) => update({ format })}
                onNumbersAsNumbers={(numbersAsNumbers) => update({ numbersAsNumbers })}
                onSplitSheets={(splitSheets) => update({ splitSheets })}
                onMerge={actions.mergeAndSave}
                onSavePanel={update}
                onSavePreset={actions.savePreset}
              />
            )}
            {state.activeTab === 'apply' && (
              <ApplyTab
                presets={state.presets}
                onApply={actions.quickRun}
                onEdit={actions.editPreset}
                onDelete={deletePreset}
                onOpenFolder={actions.openPresetsFolder}
              />
            )}
            {state.activeTab === 'settings' && <SettingsTab />}
          </div>
          {/* Under the tab content, so that the strip coming and going moves no control above it. */}
          <MergeStatus
            job={state.mergeJob}
            notice={state.mergeNotice}
            onCancel={(job) => cancelMerge(job, update)}
            onDismissNotice={() => update({ mergeNotice: null })}
            savedPath={state.lastOutputPath}
            onOpenFolder={openFolder}
          />
        </section>
      </main>
      <UndoBar offer={offer} onUndo={takeUndo} onDismiss={dismiss} />
      {toast.visible && state.lastOutputPath !== null && (
        <Toast key={toast.showing} path={state.lastOutputPath} onOpenFolder={openFolder} />
      )}
    </div>
  );
}
