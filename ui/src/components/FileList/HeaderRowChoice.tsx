import { useState } from 'react';
import { OTHER_ROW, headerRowChoice, typedHeaderRow } from '../../intake/reprobe';
import { FileChoice } from './FileChoice';

interface HeaderRowChoiceProps {
  firstRows: string[][];
  headerRow: number; // from 0
  onChoose: (headerRow: number) => void;
}

// The row that names the columns, as one control: one of the first rows by its text, or "Other
// row…" and its number (from 1), for a header further down.
export function HeaderRowChoice({ firstRows, headerRow, onChoose }: HeaderRowChoiceProps) {
  const [typing, setTyping] = useState(false);
  const choice = headerRowChoice(firstRows, headerRow, typing);
  const commit = (text: string) => {
    const row = typedHeaderRow(text, headerRow);
    setTyping(false);
    if (row !== null) onChoose(row);
  };
  return (
    <span className="fileList-headerRow" role="group" aria-label="Header row">
      <span className="fileList-caption" aria-hidden="true">
        Header
      </span>
      <FileChoice
        label="Header row"
        wide
        value={choice.value}
        options={choice.options}
        onChoose={(value) => {
          setTyping(value === OTHER_ROW);
          if (value !== OTHER_ROW) onChoose(Number(value));
        }}
      />
      {choice.showsNumber && (
        <label className="fileList-caption">
          Row
          <input
            key={headerRow}
            type="number"
            min={1}
            step={1}
            className="field fileList-headerNumber"
            aria-label="Header row number"
            title="The number of the header row, then Enter"
            autoFocus={typing}
            defaultValue={headerRow + 1}
            onBlur={(event) => commit(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') commit(event.currentTarget.value);
              if (event.key === 'Escape') setTyping(false);
            }}
          />
        </label>
      )}
    </span>
  );
}
