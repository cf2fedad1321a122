import { entry } from '../testing/fileEntries';
import {
  explainMergeFailure,
  FILE_NOT_FOUND,
  isNotFound,
  missingFilesNote,
  rowNoteFor,
  withMissingMarked,
  withoutMissingNotes,
  withPageNote,
} from './rowNotes';

describe('a file that is not there any more', () => {
  it.each([
    ['Could not read file: No such file or directory (os error 2)', true],
    ["Could not open '/d/a.xlsx': Xlsx error: No such file or directory (os error 2)", true],
    ['Could not open file: Ods error: No such file or directory (os error 2)', true],
    ['Could not read file: Not a directory (os error 20)', true],
    ['Could not read file: Permission denied (os error 13)', false],
    ['Could not read file: (os error 21)', false],
    ['UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 2', false],
    ["Join column 'id' not found in file 2.", false],
  ])('%s: not found %s', (error, notFound) => {
    expect(isNotFound(error)).toBe(notFound);
    expect(rowNoteFor(error)).toBe(notFound ? FILE_NOT_FOUND : error);
  });

  it('marks the rows of the gone paths (valid rows only) and clears them again', () => {
    const files = [entry('a.csv', ['id']), entry('b.csv', ['id']), entry('c.csv', [], { error: 'broken' })];
    const marked = withMissingMarked(files, ['/DATA/B.csv', '/data/c.csv']);
    expect(marked.map((file) => file.reprobeError)).toEqual([undefined, FILE_NOT_FOUND, undefined]);
    expect(marked[0]).toBe(files[0]);
    expect(withMissingMarked(files, [])).toBe(files);

    const other = { ...marked[0], reprobeError: 'Sheet index 3 out of range' };
    const cleared = withoutMissingNotes([other, marked[1], marked[2]]);
    expect(cleared.map((file) => file.reprobeError)).toEqual(['Sheet index 3 out of range', undefined, undefined]);
    expect(cleared[1]).not.toHaveProperty('reprobeError');
    expect(withoutMissingNotes(files)).toBe(files);
  });

  it.each([
    [['/data/b.csv'], '"b.csv": File not found: moved or deleted since it was added. Remove it from the list, or add it again from where it is now.'],
    [
      ['/data/a.csv', '/data/b.csv'],
      '"a.csv", "b.csv": File not found: moved or deleted since it was added. Remove them from the list, or add them again from where they are now.',
    ],
    [['/elsewhere/x.csv'], null],
    [[], null],
  ])('a merge that met the gone paths %j says %s', (missing, note) => {
    expect(missingFilesNote([entry('a.csv', ['id']), entry('b.csv', ['id'])], missing)).toBe(note);
  });

  it('a merge failure that reads as not found asks which listed files are gone and names them under the text', async () => {
    const files = [entry('a.csv', ['id']), entry('b.csv', ['id']), entry('c.csv', [], { error: 'broken' })];
    const text = 'Could not read file: No such file or directory (os error 2)';
    const asked: string[][] = [];
    const explained = await explainMergeFailure(text, files, async (paths) => {
      asked.push(paths);
      return ['/data/b.csv'];
    });
    expect(asked).toEqual([['/data/a.csv', '/data/b.csv']]);
    expect(explained).toEqual({ message: withPageNote(text, missingFilesNote(files, ['/data/b.csv'])), missing: ['/data/b.csv'] });
    expect(explained.message.split('\n')[0]).toBe(text);

    const noAnswer = await explainMergeFailure(text, files, async () => {
      throw 'unknown command';
    });
    expect(noAnswer).toEqual({ message: text, missing: [] });
    const other = await explainMergeFailure('Dedup failed: x', files, async () => {
      throw new Error('not asked');
    });
    expect(other).toEqual({ message: 'Dedup failed: x', missing: [] });
  });
});
