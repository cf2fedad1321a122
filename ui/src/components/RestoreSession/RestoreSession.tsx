import { History, LoaderCircle, X } from 'lucide-react';
import './RestoreSession.css';

interface RestoreSessionProps {
  // "Restore the last session (N files)"
  label: string;
  restoring: boolean;
  onRestore: () => void;
  onDismiss: () => void;
}

// The offer, after an unclean end, to list again the files and choices of the last session.
export function RestoreSession({ label, restoring, onRestore, onDismiss }: RestoreSessionProps) {
  return (
    <section className="restoreSession" aria-label="Last session">
      <button type="button" className="restoreSession-restore" disabled={restoring} onClick={onRestore}>
        {restoring ? (
          <LoaderCircle size={14} className="restoreSession-spinner" aria-hidden="true" />
        ) : (
          <History size={14} aria-hidden="true" />
        )}
        {label}
      </button>
      {!restoring && (
        <button type="button" className="btn btn-icon btn-quiet" aria-label="Dismiss" title="Dismiss" onClick={onDismiss}>
          <X size={12} aria-hidden="true" />
        </button>
      )}
    </section>
  );
}
