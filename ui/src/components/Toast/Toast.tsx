import { Check } from 'lucide-react';
import { fileNameOf } from '../../state/toast';
import './Toast.css';

interface ToastProps {
  path: string;
  onOpenFolder: () => void;
}

// The "File saved" overlay. The parent mounts it anew for every new output path, which restarts
// its 3.5 s animation; it lets the pointer through everywhere except on its card.
export function Toast({ path, onOpenFolder }: ToastProps) {
  return (
    <div className="toast">
      <div className="toast-card" role="status">
        <div className="toast-check">
          <Check size={20} strokeWidth={3} aria-hidden="true" />
        </div>
        <div className="toast-text">
          <div className="toast-title">File saved</div>
          <div className="toast-name">{fileNameOf(path)}</div>
        </div>
        <button type="button" className="toast-button" onClick={onOpenFolder}>
          Open folder
        </button>
      </div>
    </div>
  );
}
