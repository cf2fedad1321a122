import { X } from 'lucide-react';
import type { UndoOffer } from '../../state/useUndo';
import './UndoBar.css';

interface UndoBarProps {
  offer: UndoOffer | null;
  onUndo: () => void;
  onDismiss: () => void;
}

// A floating bar at the window's foot: what was just removed, and "Undo". It floats, so its coming
// and going moves nothing on the page. The live region stays in place so that readers announce it.
export function UndoBar({ offer, onUndo, onDismiss }: UndoBarProps) {
  return (
    <div className="undoBar-region" role="status" aria-live="polite">
      {offer !== null && (
        <div className="card undoBar" key={offer.id}>
          <span className="undoBar-text">{offer.text}</span>
          {offer.undo !== null && (
            <button type="button" className="btn btn-accent" onClick={onUndo}>
              Undo
            </button>
          )}
          <button type="button" className="btn btn-icon btn-quiet undoBar-dismiss" aria-label="Dismiss" onClick={onDismiss}>
            <X size={12} aria-hidden="true" />
          </button>
        </div>
      )}
    </div>
  );
}
