// Reading a text file in another encoding than UTF-8: which rows offer the choice and its entries.
// Files saved by older Windows programs are often Windows-1252 or Latin-1, and some UTF-16 files
// carry no byte-order mark; the program refuses them as invalid UTF-8 unless told.
import type { FileEntry, TextEncodingName } from '../types';
import { extensionOf } from './intake';

export const ENCODING_CHOICES: { value: TextEncodingName | ''; label: string }[] = [
  { value: '', label: 'Read as UTF-8' },
  { value: 'windows-1252', label: 'Read as Windows-1252' },
  { value: 'latin-1', label: 'Read as Latin-1' },
  { value: 'utf-16le', label: 'Read as UTF-16 LE (no byte-order mark)' },
  { value: 'utf-16be', label: 'Read as UTF-16 BE (no byte-order mark)' },
];

export const ENCODING_NAMES: Record<TextEncodingName, string> = {
  'windows-1252': 'Windows-1252',
  'latin-1': 'Latin-1',
  'utf-16le': 'UTF-16 LE',
  'utf-16be': 'UTF-16 BE',
};

const TEXT_EXTENSIONS = ['csv', 'tsv', 'txt'];

// A text file that failed to decode, or that is read in a chosen encoding (to change it again).
export function offersEncoding(file: FileEntry): boolean {
  if (!TEXT_EXTENSIONS.includes(extensionOf(file.config.path))) return false;
  if (file.config.encoding !== undefined) return true;
  const message = file.error ?? file.reprobeError ?? '';
  return message.includes('decode error');
}

// A text file refused as not UTF-8 while no encoding was named for it: its row points to the
// encoding choice.
export function refusedAsUtf8(file: FileEntry): boolean {
  if (file.config.encoding !== undefined || !TEXT_EXTENSIONS.includes(extensionOf(file.config.path))) return false;
  return (file.error ?? file.reprobeError ?? '').startsWith('UTF-8 decode error');
}

// The value the row's encoding choice shows: the encoding the file is read in, else for a file
// refused as UTF-8 the one its bytes read in (chosen for the user, applied by the row's button).
export function encodingChoiceValue(file: FileEntry): TextEncodingName | '' {
  if (file.config.encoding !== undefined) return file.config.encoding;
  return refusedAsUtf8(file) ? (file.suggestedEncoding ?? '') : '';
}

// The note of a row refused as UTF-8: where to go, and what fits when the program found it.
export function encodingHint(file: FileEntry): string | null {
  if (!refusedAsUtf8(file)) return null;
  if (file.suggestedEncoding === undefined) return 'Not UTF-8 text: choose its encoding here';
  return `Not UTF-8 text: it reads as ${ENCODING_NAMES[file.suggestedEncoding]}`;
}

// The list after the program suggested `encoding` for the file at `path` (unchanged when the row
// was removed or no longer refused meanwhile).
export function withSuggestedEncoding(files: FileEntry[], path: string, encoding: TextEncodingName): FileEntry[] {
  const index = files.findIndex((file) => file.config.path === path && refusedAsUtf8(file));
  if (index < 0 || files[index].suggestedEncoding === encoding) return files;
  return files.map((file, i) => (i === index ? { ...file, suggestedEncoding: encoding } : file));
}

export function isEncodingName(value: unknown): value is TextEncodingName {
  return typeof value === 'string' && Object.hasOwn(ENCODING_NAMES, value);
}
