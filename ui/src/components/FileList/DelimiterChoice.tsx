import { useState } from 'react';
import { DELIMITER_CHOICES, OTHER_DELIMITER, delimiterChoiceValue, isUsableDelimiter } from '../../intake/delimiter';
import { FileChoice } from './FileChoice';

interface DelimiterChoiceProps {
  delimiter: string | undefined;
  onChoose: (delimiter: string | undefined) => void;
}

// A text file's separator: detected, one of the usual four, or any other character typed in.
export function DelimiterChoice({ delimiter, onChoose }: DelimiterChoiceProps) {
  const [typing, setTyping] = useState(false);
  const value = typing ? OTHER_DELIMITER : delimiterChoiceValue(delimiter);
  return (
    <>
      <FileChoice
        label="Delimiter"
        value={value}
        options={DELIMITER_CHOICES.map((choice) => ({ value: choice.value, text: choice.label }))}
        onChoose={(chosen) => {
          setTyping(chosen === OTHER_DELIMITER);
          if (chosen !== OTHER_DELIMITER) onChoose(chosen === '' ? undefined : chosen);
        }}
      />
      {value === OTHER_DELIMITER && (
        <input
          className="fileList-delimiter"
          aria-label="Other delimiter"
          title="One character, then Enter"
          maxLength={1}
          defaultValue={typing ? '' : (delimiter ?? '')}
          onKeyDown={(event) => {
            const text = event.currentTarget.value;
            if (event.key === 'Enter' && isUsableDelimiter(text)) {
              setTyping(false);
              onChoose(text);
            }
          }}
        />
      )}
    </>
  );
}
