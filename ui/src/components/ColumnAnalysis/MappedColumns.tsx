import type { Mapping } from '../../columns/columnMap';

interface MappedColumnsProps {
  mappings: Mapping[];
  onUndo: (mapping: Mapping) => void;
}

// The accepted mappings, "customer_id → Customer ID", each with its undo.
export function MappedColumns({ mappings, onUndo }: MappedColumnsProps) {
  if (mappings.length === 0) return null;
  return (
    <div className="columnAnalysis-block">
      <div className="columnAnalysis-title">
        <h3>Mapped columns</h3>
        <span className="columnAnalysis-badge is-green">{mappings.length}</span>
      </div>
      <ul className="columnAnalysis-chips" aria-label="Mapped columns">
        {mappings.map((mapping) => {
          const label = `${mapping.from} → ${mapping.to}`;
          return (
            <li key={`${mapping.fileIndex}/${mapping.from}`} className="columnChip is-mapped" title={mapping.filename}>
              <span>{label}</span>
              <button type="button" className="columnAnalysis-action" aria-label={`Undo ${label}`} onClick={() => onUndo(mapping)}>
                Undo
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
