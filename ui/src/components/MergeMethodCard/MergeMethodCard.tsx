import { Columns3, Rows3, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { joinHint, joinsOnKey, withJoinColumn } from '../../options/joinColumns';
import { columnsOf } from '../../presets/fileColumns';
import type { PageState } from '../../state/pageState';
import type { FileEntry } from '../../types';
import { CheckOption } from '../CheckOption/CheckOption';
import './MergeMethodCard.css';

export type MergeOptions = Pick<
  PageState,
  | 'direction'
  | 'keepUnmatched'
  | 'renameDuplicates'
  | 'skipDuplicateColumns'
  | 'joinMatchedOnly'
  | 'joinColumns'
  | 'addSourceColumn'
>;

interface MergeMethodCardProps extends MergeOptions {
  // The valid files, in list order.
  files: FileEntry[];
  onChange: (changes: Partial<MergeOptions>) => void;
}

interface RadioEntryProps {
  label: string;
  description: string;
  icon: LucideIcon;
  active: boolean;
  onSelect: () => void;
  children: ReactNode;
}

function RadioEntry({ label, description, icon: Icon, active, onSelect, children }: RadioEntryProps) {
  return (
    <div className="mergeMethod-entry">
      <button type="button" role="radio" aria-checked={active} aria-label={label} className="mergeMethod-radio" onClick={onSelect}>
        <span className={`mergeMethod-dot${active ? ' is-active' : ''}`} aria-hidden="true" />
        <Icon size={15} className="mergeMethod-icon" aria-hidden="true" />
        <span className="mergeMethod-text">
          <span className="mergeMethod-label">{label}</span>
          <span className="mergeMethod-description">{description}</span>
        </span>
      </button>
      {active && <div className="mergeMethod-controls">{children}</div>}
    </div>
  );
}

export function MergeMethodCard({ files, onChange, ...options }: MergeMethodCardProps) {
  const vertical = options.direction === 'vertical';
  return (
    <section className="card mergeMethod" aria-label="Merge method">
      <h3 className="cardTitle">Merge method</h3>
      <div role="radiogroup" aria-label="Merge method">
        <RadioEntry
          label="Vertically"
          description="Stack files row by row"
          icon={Rows3}
          active={vertical}
          onSelect={() => onChange({ direction: 'vertical' })}
        >
          <CheckOption
            label="Keep unmatched columns"
            description="Columns not in all files are kept, filled with empty cells"
            checked={options.keepUnmatched}
            onChange={(keepUnmatched) => onChange({ keepUnmatched })}
          />
          <CheckOption
            label="Add source file column"
            description="A last column holds the name of the file each row comes from"
            checked={options.addSourceColumn}
            onChange={(addSourceColumn) => onChange({ addSourceColumn })}
          />
        </RadioEntry>
        <div className="mergeMethod-rule" />
        <RadioEntry
          label="Horizontally"
          description="Add columns side by side"
          icon={Columns3}
          active={!vertical}
          onSelect={() => onChange({ direction: 'horizontal' })}
        >
          <JoinColumns files={files} joinColumns={options.joinColumns} joinMatchedOnly={options.joinMatchedOnly} onChange={onChange} />
          {joinsOnKey(options.joinColumns) && (
            <CheckOption
              label="Save only matched rows"
              description="Only keep rows that have a matching value in all files (inner join)"
              checked={options.joinMatchedOnly}
              onChange={(joinMatchedOnly) => onChange({ joinMatchedOnly })}
            />
          )}
          <CheckOption
            label="Rename duplicate columns"
            description="Columns with the same name get a suffix (e.g. Name → Name_2)"
            checked={options.renameDuplicates}
            onChange={(on) => onChange(on ? { renameDuplicates: true, skipDuplicateColumns: false } : { renameDuplicates: false })}
          />
          <CheckOption
            label="Do not add duplicate columns"
            description="Columns whose name already exists in the result are skipped"
            checked={options.skipDuplicateColumns}
            onChange={(on) => onChange(on ? { skipDuplicateColumns: true, renameDuplicates: false } : { skipDuplicateColumns: false })}
          />
        </RadioEntry>
      </div>
    </section>
  );
}

interface JoinColumnsProps {
  files: FileEntry[];
  joinColumns: string[];
  joinMatchedOnly: boolean;
  onChange: (changes: Partial<MergeOptions>) => void;
}

function JoinColumns({ files, joinColumns, joinMatchedOnly, onChange }: JoinColumnsProps) {
  return (
    <div className="joinColumns">
      <div className="joinColumns-label">Join on column</div>
      {files.map((file, i) => (
        <label key={file.config.path} className="joinColumns-line">
          <span className="joinColumns-position">{i + 1}.</span>
          <span className="joinColumns-name" title={file.meta.filename}>
            {file.meta.filename}
          </span>
          <select
            className="field joinColumns-select"
            aria-label={`Join column of ${file.meta.filename}`}
            value={joinColumns[i] ?? ''}
            onChange={(event) => onChange({ joinColumns: withJoinColumn(joinColumns, files.length, i, event.target.value) })}
          >
            <option value="">— none —</option>
            {columnsOf(file).map((column) => (
              <option key={column} value={column}>
                {column}
              </option>
            ))}
          </select>
        </label>
      ))}
      <p className="joinColumns-hint">{joinHint(joinColumns, joinMatchedOnly)}</p>
    </div>
  );
}

export function mergeOptionsOf(source: MergeOptions): MergeOptions {
  const { direction, keepUnmatched, renameDuplicates, skipDuplicateColumns, joinMatchedOnly, joinColumns, addSourceColumn } = source;
  return { direction, keepUnmatched, renameDuplicates, skipDuplicateColumns, joinMatchedOnly, joinColumns, addSourceColumn };
}
