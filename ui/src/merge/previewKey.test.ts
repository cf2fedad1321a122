import { initialPageState, type PageState } from '../state/pageState';
import { entry } from '../testing/fileEntries';
import { buildMergeRequest } from './mergeRequest';
import { previewArguments, previewKey } from './preview';

const page = (changes: Partial<PageState> = {}): PageState => ({
  ...initialPageState(),
  files: [entry('a.csv', ['id', 'name']), entry('b.csv', ['id', 'city'])],
  ...changes,
});
const key = (changes: Partial<PageState> = {}, outputPath = '/out/merged.xlsx') => previewKey(buildMergeRequest(page(changes), outputPath));

describe('the preview key', () => {
  it('stays the same for what does not change the table: output path, format, numbers as numbers', () => {
    expect(key({}, '/elsewhere/other.csv')).toBe(key());
    expect(key({ format: 'csv' })).toBe(key());
    expect(key({ numbersAsNumbers: true })).toBe(key());
    expect(previewArguments(buildMergeRequest(page(), '/out/x.csv')).settings.outputPath).toBe('');
  });

  it.each<[string, Partial<PageState>]>([
    ['the direction', { direction: 'horizontal' }],
    ['keeping unmatched columns', { keepUnmatched: false }],
    ['the source file column', { addSourceColumn: true }],
    ['the files', { files: [entry('a.csv', ['id', 'name'])] }],
  ])('changes with %s', (_, changes) => {
    expect(key(changes)).not.toBe(key());
  });
});
