// Naming a text file's field separator: which rows offer the choice and its entries. The program
// detects comma, semicolon, tab and pipe from the header line; a file split otherwise (or by a
// character it does not look for) needs to be told.
import type { FileEntry } from '../types';
import { extensionOf } from './intake';

export const OTHER_DELIMITER = 'other';

export const DELIMITER_CHOICES: { value: string; label: string }[] = [
  { value: '', label: 'Delimiter: detected' },
  { value: ',', label: 'Comma' },
  { value: ';', label: 'Semicolon' },
  { value: '\t', label: 'Tab' },
  { value: '|', label: 'Pipe' },
  { value: OTHER_DELIMITER, label: 'Other…' },
];

// Every text file offers it, also one whose probe failed.
export function offersDelimiter(file: FileEntry): boolean {
  return ['csv', 'tsv', 'txt'].includes(extensionOf(file.config.path));
}

// The choice's value for the file's delimiter: a listed one, "other" for any other character.
export function delimiterChoiceValue(delimiter: string | undefined): string {
  if (delimiter === undefined) return '';
  return DELIMITER_CHOICES.some((choice) => choice.value === delimiter) ? delimiter : OTHER_DELIMITER;
}

// What the program accepts: one ASCII character other than a quote or a line break.
export function isUsableDelimiter(text: string): boolean {
  return text.length === 1 && text.charCodeAt(0) > 0 && text.charCodeAt(0) < 0x80 && !'"\r\n'.includes(text);
}

// How a preset card names a delimiter.
export function delimiterLabel(delimiter: string): string {
  const listed = DELIMITER_CHOICES.find((choice) => choice.value === delimiter && choice.value !== '');
  return listed ? listed.label.toLowerCase() : `"${delimiter}"`;
}
