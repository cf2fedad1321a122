import { LoaderCircle, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef } from 'react';
import { cellText, totalLine } from '../../merge/preview';
import type { PreviewView } from '../../state/useMergePreview';
import './MergePreview.css';

interface MergePreviewProps {
  view: PreviewView;
  onClose: () => void;
}

// The first rows of exactly the table "Merge & Save" writes, with the total row count above them.
export function MergePreviewPanel({ view, onClose }: MergePreviewProps) {
  const { preview, error, loading } = view;
  const panel = useRef<HTMLElement>(null);
  const table = useRef<HTMLDivElement>(null);
  // The height of the last table drawn: the loading note keeps it, so the card does not jump.
  const lastHeight = useRef(0);
  useLayoutEffect(() => {
    if (table.current !== null) lastHeight.current = table.current.offsetHeight;
  });
  // Opened below the fold on a short window: brought into view.
  useEffect(() => {
    panel.current?.scrollIntoView?.({ block: 'nearest' });
  }, []);
  return (
    <section ref={panel} className="card mergePreview" aria-label="Preview" aria-busy={loading}>
      <div className="mergePreview-head">
        <h3 className="cardTitle mergePreview-title">Preview</h3>
        {preview !== null && <span className="mergePreview-total">{totalLine(preview)}</span>}
        {loading && <LoaderCircle size={13} className="mergeButton-spinner" aria-label="Loading preview" />}
        <button type="button" className="btn btn-icon btn-quiet mergePreview-close" aria-label="Close preview" onClick={onClose}>
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      {error !== null && (
        <div className="mergePreview-error" role="alert">
          {error}
        </div>
      )}
      {preview === null && error === null && (
        <div className="mergePreview-loading" style={{ minHeight: lastHeight.current || undefined }}>
          Loading preview…
        </div>
      )}
      {preview !== null && (
        <div className="mergePreview-scroll" ref={table}>
          <table className="mergePreview-table">
            <thead>
              <tr>
                {preview.columns.map((name, i) => (
                  <th key={i} scope="col">
                    {name}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {preview.rows.map((row, r) => (
                <tr key={r}>
                  {preview.columns.map((_, c) => (
                    <td key={c}>{cellText(row[c])}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
