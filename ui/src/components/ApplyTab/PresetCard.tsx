import { Check, ChevronRight, Link, X } from 'lucide-react';
import type { PresetDocument } from '../../types';
import { columnGroups, optionFlags, summaryLine } from './applyTab';
import { presetFileLines } from './presetFileLines';

interface PresetCardProps {
  preset: PresetDocument;
  expanded: boolean;
  error: string | null;
  onToggle: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

function Chip({ column, position, join }: { column: string; position?: number; join?: boolean }) {
  return (
    <span className={`chip presetChip${join ? ' is-join' : ''}`} title={join ? 'Join column' : undefined}>
      {position !== undefined && <span className="presetChip-position">{position}</span>}
      {join && <Link size={10} aria-hidden="true" />}
      <span className="presetChip-name">{column}</span>
    </span>
  );
}

function Columns({ preset }: { preset: PresetDocument }) {
  if (preset.direction === 'vertical') {
    if (preset.matchedColumnOrder.length === 0) return <div className="presetCard-none">No column order saved.</div>;
    return (
      <div className="presetCard-chips">
        {preset.matchedColumnOrder.map((column, i) => (
          <Chip key={`${i}:${column}`} column={column} position={i + 1} />
        ))}
      </div>
    );
  }
  if (preset.fileColumns.length === 0) return <div className="presetCard-none">No column selection saved.</div>;
  return (
    <>
      {columnGroups(preset).map((group, i) => (
        <div key={i} className="presetCard-group">
          <div className="presetCard-groupLabel">
            {group.label} — <span className="presetCard-fileName">{group.filename}</span>
          </div>
          {group.columns.length === 0 ? (
            <div className="presetCard-none">No columns selected</div>
          ) : (
            <div className="presetCard-chips">
              {group.columns.map((column) => (
                <Chip key={column} column={column} join={column === group.joinColumn} />
              ))}
            </div>
          )}
        </div>
      ))}
    </>
  );
}

export function PresetCard({ preset, expanded, error, onToggle, onEdit, onDelete }: PresetCardProps) {
  const flags = optionFlags(preset);
  return (
    <article className="presetCard" aria-label={preset.name}>
      <div className="presetCard-header" onClick={onToggle}>
        <button
          type="button"
          className="presetCard-toggle"
          aria-expanded={expanded}
          onClick={(event) => {
            event.stopPropagation();
            onToggle();
          }}
        >
          <ChevronRight size={14} className={`presetCard-chevron${expanded ? ' is-open' : ''}`} aria-hidden="true" />
          <span className="presetCard-title">
            <span className="presetCard-name">{preset.name}</span>
            <span className="presetCard-summary">
              {summaryLine(preset)}
              {preset.savedAt !== '' && <span className="presetCard-date"> · {preset.savedAt}</span>}
            </span>
          </span>
        </button>
        <button
          type="button"
          className="btn presetCard-edit"
          onClick={(event) => {
            event.stopPropagation();
            onEdit();
          }}
        >
          Edit
        </button>
      </div>
      {expanded && (
        <div className="presetCard-details">
          {flags.length > 0 && (
            <div className="presetCard-flags">
              {flags.map((flag) => (
                <span key={flag} className="presetCard-flag">
                  <Check size={11} strokeWidth={3} aria-hidden="true" />
                  {flag}
                </span>
              ))}
            </div>
          )}
          <Columns preset={preset} />
          {presetFileLines(preset).length > 0 && (
            <ul className="presetCard-fileSettings" aria-label="File settings">
              {presetFileLines(preset).map((line, i) => (
                <li key={i}>
                  <span className="presetCard-fileName">{line.filename}</span>: {line.text}
                </li>
              ))}
            </ul>
          )}
          <div className="presetCard-actions">
            <button type="button" className="btn btn-danger" onClick={onDelete}>
              <X size={11} aria-hidden="true" />
              Delete
            </button>
          </div>
        </div>
      )}
      {error !== null && (
        <div className="presetCard-error" role="alert">
          {error}
        </div>
      )}
    </article>
  );
}
