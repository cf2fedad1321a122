import { Plus, Upload } from 'lucide-react';
import { useRef } from 'react';
import { lastOpenFolder, rememberOpenFolder } from '../../bridge/dialogFolders';
import { openFilesDialog } from '../../bridge/services';
import { ACCEPTED_EXTENSIONS, DIALOG_FILTER, PICKER_ACCEPT, dialogPaths } from '../../intake/intake';
import './DropZone.css';

interface DropZoneProps {
  onFilesAdded: (paths: string[]) => void;
  isDraggingOver: boolean;
  compact: boolean;
}

// Where files come in by click: the platform's file dialog, or the web view's own picker when the
// dialog service fails (it can only give bare file names). Drops are received by the window.
export function DropZone({ onFilesAdded, isDraggingOver, compact }: DropZoneProps) {
  const picker = useRef<HTMLInputElement>(null);
  const title = isDraggingOver ? 'Release to add files' : compact ? 'Add more files' : 'Drop files here';

  const browse = async () => {
    let answer: string | string[] | null;
    try {
      answer = await openFilesDialog([DIALOG_FILTER], await lastOpenFolder());
    } catch {
      picker.current?.click();
      return;
    }
    const paths = dialogPaths(answer);
    if (paths.length > 0) {
      onFilesAdded(paths);
      void rememberOpenFolder(paths);
    }
  };

  const picked = (input: HTMLInputElement) => {
    const names = Array.from(input.files ?? [], (file) => file.name);
    input.value = ''; // so that the same file can be chosen again
    if (names.length > 0) onFilesAdded(names);
  };

  const className = `dropZone${isDraggingOver ? ' is-dragging' : ''}${compact ? ' is-compact' : ''}`;
  return (
    <>
      {compact ? (
        <button type="button" className={className} data-testid="drop-zone" onClick={browse}>
          <Plus size={14} aria-hidden="true" />
          <span className="dropZone-title">{title}</span>
        </button>
      ) : (
        <div
          className={className}
          data-testid="drop-zone"
          role="button"
          tabIndex={0}
          aria-label="Add files"
          onClick={browse}
          onKeyDown={(event) => {
            if (event.key === 'Enter' || event.key === ' ') {
              event.preventDefault();
              browse();
            }
          }}
        >
          <span className="dropZone-tile">
            <Upload size={20} aria-hidden="true" />
          </span>
          <span className="dropZone-title">{title}</span>
          <span className="dropZone-hint">or click to browse your computer</span>
          <span className="dropZone-chips">
            {ACCEPTED_EXTENSIONS.map((extension) => (
              <span key={extension} className="dropZone-chip mono">
                {extension}
              </span>
            ))}
          </span>
        </div>
      )}
      <input
        ref={picker}
        type="file"
        multiple
        accept={PICKER_ACCEPT}
        hidden
        data-testid="file-picker"
        onChange={(event) => picked(event.currentTarget)}
      />
    </>
  );
}
