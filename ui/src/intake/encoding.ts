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

const TEXT_EXTENSIONS = ['csv', 'tsv', 'txt'];

// A text file that failed to decode, or that is read in a chosen encoding (to change it again).
export function offersEncoding(file: FileEntry): boolean {
  if (!TEXT_EXTENSIONS.includes(extensionOf(file.config.path))) return false;
  if (file.config.encoding !== undefined) return true;
  const message = file.error ?? file.reprobeError ?? '';
  return message.includes('decode error');
}
