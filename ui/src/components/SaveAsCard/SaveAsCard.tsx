import { Download, Eye, LoaderCircle } from 'lucide-react';
import { SPLIT_SHEETS_LABEL, type XlsxWarning } from '../../merge/xlsxLimits';
import { countOf } from '../../format/numbers';
import { OUTPUT_FORMATS } from '../../options/outputFormat';
import type { OutputFormat } from '../../types';
import { CheckOption } from '../CheckOption/CheckOption';
import './SaveAsCard.css';

interface SaveAsCardProps {
  fileCount: number;
  rowCount: number;
  format: OutputFormat;
  isMerging: boolean;
  onFormat: (format: OutputFormat) => void;
  // The XLSX option; shown while XLSX is chosen and when a handler is given.
  numbersAsNumbers?: boolean;
  onNumbersAsNumbers?: (on: boolean) => void;
  // What an XLSX sheet cannot hold of this merge, said before the click, with the way out.
  xlsxWarning?: XlsxWarning | null;
  splitSheets?: boolean;
  onSplitSheets?: (on: boolean) => void;
  onMerge: () => void;
  // The preview table beside the button: shown when onPreview is given.
  previewOpen?: boolean;
  onPreview?: () => void;
}

export function countLine(fileCount: number, rowCount: number): string {
  return `${countOf(fileCount, 'file')} · ${countOf(rowCount, 'row')}`;
}

export function SaveAsCard(props: SaveAsCardProps) {
  const { fileCount, rowCount, format, isMerging, onFormat, onMerge, previewOpen, onPreview, onNumbersAsNumbers } = props;
  return (
    <section className="card saveAs" aria-label="Save as">
      <div className="saveAs-head">
        <h3 className="cardTitle saveAs-title">Save as</h3>
        <span className="saveAs-count">{countLine(fileCount, rowCount)}</span>
      </div>
      <div className="saveAs-body">
        <div className="saveAs-formats" role="radiogroup" aria-label="Output format">
          {OUTPUT_FORMATS.map(({ label, value }) => (
            <button
              key={value}
              type="button"
              role="radio"
              aria-checked={format === value}
              className={`saveAs-format${format === value ? ' is-selected' : ''}`}
              onClick={() => onFormat(value)}
            >
              {label}
            </button>
          ))}
        </div>
        <div className="saveAs-actions">
          {onPreview && (
            <button type="button" className="previewButton" aria-pressed={previewOpen === true} onClick={onPreview}>
              <Eye size={14} aria-hidden="true" />
              Preview
            </button>
          )}
          <button type="button" className="mergeButton" disabled={isMerging} onClick={onMerge}>
            {isMerging ? (
              <>
                <LoaderCircle size={14} className="mergeButton-spinner" aria-hidden="true" />
                Merging...
              </>
            ) : (
              <>
                <Download size={14} aria-hidden="true" />
                Merge &amp; Save
              </>
            )}
          </button>
        </div>
      </div>
      {props.xlsxWarning && (
        <div className="saveAs-limit">
          <p role="status" className="saveAs-limitText">
            {props.xlsxWarning.text}
          </p>
          {props.xlsxWarning.canSplit && props.onSplitSheets && (
            <CheckOption
              label={SPLIT_SHEETS_LABEL}
              description="Rows beyond a sheet go on Sheet2, Sheet3, …, each under the header"
              checked={props.splitSheets === true}
              onChange={props.onSplitSheets}
            />
          )}
        </div>
      )}
      {format === 'xlsx' && onNumbersAsNumbers && (
        <div className="saveAs-option">
          <CheckOption
            label="Write numbers as numbers"
            description="Plain numbers become number cells; IDs with leading zeros and long codes stay text"
            checked={props.numbersAsNumbers === true}
            onChange={onNumbersAsNumbers}
          />
        </div>
      )}
    </section>
  );
}
