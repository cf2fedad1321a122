import { Info, X } from 'lucide-react';
import { progressPercent, progressText, type MergeJob } from '../../merge/progress';
import { ProgressBar } from '../ProgressBar/ProgressBar';
import './MergeStatus.css';

interface MergeStatusProps {
  job: MergeJob | null;
  notice: string | null;
  onCancel: (job: MergeJob) => void;
  onDismissNotice: () => void;
  // The file the last merge wrote, kept in reach after the toast has gone.
  savedPath?: string | null;
  onOpenFolder?: () => void;
}

// While a merge runs: its stage, a bar and "Cancel". After a cancelled merge: a neutral note.
export function MergeStatus({ job, notice, onCancel, onDismissNotice, savedPath = null, onOpenFolder }: MergeStatusProps) {
  if (job !== null) {
    const percent = progressPercent(job);
    const text = progressText(job);
    return (
      <section className="card mergeStatus" aria-label="Merge progress">
        <div className="mergeStatus-line">
          <span className="mergeStatus-text" role="status">
            {text}
          </span>
          <span className="mergeStatus-percent">{percent}%</span>
          <button
            type="button"
            className="btn"
            disabled={job.cancelling}
            onClick={() => onCancel(job)}
          >
            Cancel
          </button>
        </div>
        <ProgressBar look="mergeStatus" label="Merge progress" percent={percent} valueText={text} />
      </section>
    );
  }
  if (notice === null && savedPath !== null) {
    return (
      <div className="card mergeStatus mergeStatus-notice">
        <span className="mergeStatus-text">Saved {savedPath.slice(Math.max(savedPath.lastIndexOf('/'), savedPath.lastIndexOf('\\')) + 1)}</span>
        <button type="button" className="btn" onClick={onOpenFolder}>
          Open folder
        </button>
      </div>
    );
  }
  if (notice === null) return null;
  return (
    <div className="card mergeStatus mergeStatus-notice" role="status">
      <Info size={14} aria-hidden="true" />
      <span className="mergeStatus-text">{notice}</span>
      <button type="button" className="btn btn-icon btn-quiet mergeStatus-dismiss" aria-label="Dismiss" onClick={onDismissNotice}>
        <X size={12} aria-hidden="true" />
      </button>
    </div>
  );
}
