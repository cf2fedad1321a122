import { ENCODING_CHOICES, ENCODING_NAMES, encodingChoiceValue, encodingHint } from '../../intake/encoding';
import type { FileEntry, TextEncodingName } from '../../types';
import { FileChoice } from './FileChoice';

interface EncodingChoiceProps {
  file: FileEntry;
  onChoose: (encoding: TextEncodingName | undefined) => void;
}

// A text row's encoding choice. A row refused as not UTF-8 says so beside it; when the program
// found an encoding its bytes read in, that one is chosen in advance and "Read" applies it.
export function EncodingChoice({ file, onChoose }: EncodingChoiceProps) {
  const hint = encodingHint(file);
  const value = encodingChoiceValue(file);
  const suggested = file.config.encoding === undefined && value !== '' ? value : undefined;
  return (
    <>
      {hint !== null && <span className="fileList-hint">{hint}</span>}
      <FileChoice
        label="Encoding"
        value={value}
        options={ENCODING_CHOICES.map((choice) => ({ value: choice.value, text: choice.label }))}
        onChoose={(chosen) => onChoose((chosen || undefined) as TextEncodingName | undefined)}
      />
      {suggested !== undefined && (
        <button
          type="button"
          className="btn btn-fill"
          aria-label={`Read as ${ENCODING_NAMES[suggested]}`}
          title={`Read the file as ${ENCODING_NAMES[suggested]}`}
          onClick={() => onChoose(suggested)}
        >
          Read
        </button>
      )}
    </>
  );
}
