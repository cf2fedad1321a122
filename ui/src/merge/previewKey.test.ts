import { initialPageState, type PageState } from '../state/pageState';
import { entry } from '../testing/fileEntries';
import { buildMergeRequest } from './mergeRequest';
import { countedRows, previewArguments, previewKey, rememberRowCount } from './preview';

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

describe('the row count kept for the merge', () => {
  it('serves a merge of the very request the preview counted, and no other', () => {
    const counted = buildMergeRequest(page(), '');
    rememberRowCount(counted, 1000000);
    expect(countedRows(buildMergeRequest(page({ format: 'csv' }), '/out/merged.csv'))).toBe(1000000);
    expect(countedRows(buildMergeRequest(page({ keepUnmatched: false }), '/out/merged.csv'))).toBeUndefined();
    expect(countedRows(buildMergeRequest(page({ files: [entry('a.csv', ['id', 'name'])] }), '/out/m.csv'))).toBeUndefined();
    rememberRowCount(buildMergeRequest(page({ direction: 'horizontal' }), ''), 7);
    expect(countedRows(counted)).toBeUndefined();
  });
});
