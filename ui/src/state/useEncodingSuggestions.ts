import { useEffect, useRef } from 'react';
import { invoke } from '../bridge';
import { isEncodingName, refusedAsUtf8 } from '../intake/encoding';
import type { FileEntry } from '../types';
import { fileActions, type StateChange } from './fileActions';

// Asks the program, once for each refusal, which encoding reads a text file that UTF-8 refused;
// the answer preselects that encoding in the file's row. No answer leaves the row as it is.
export function useEncodingSuggestions(files: FileEntry[], apply: (change: StateChange) => void) {
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const file of files) {
      if (!refusedAsUtf8(file) || file.suggestedEncoding !== undefined) continue;
      const path = file.config.path;
      const refusal = `${path}\n${file.error ?? file.reprobeError}`;
      if (asked.current.has(refusal)) continue;
      asked.current.add(refusal);
      invoke<unknown>('suggest_encoding', { path }).then(
        (answer) => {
          if (isEncodingName(answer)) apply(fileActions.suggestEncoding(path, answer));
        },
        () => {},
      );
    }
  }, [files, apply]);
}
