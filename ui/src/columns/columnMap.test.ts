import { describe, expect, it } from 'vitest';
import { columnsOf, headerColumnsOf, unmatchedColumns } from '../presets/fileColumns';
import { entry } from '../testing/fileEntries';
import { mapColumn, mappingsOf, unmapColumn } from './columnMap';
import { foldName, nameSuggestions } from './nameSuggestions';

describe('nameSuggestions', () => {
  it.each([
    ['customer_id', 'Customer ID'],
    ['CustomerID', 'Customer ID'],
    ['  customer-id. ', 'Customer ID'],
    ['CUSTOMER\tID', 'Customer ID'],
  ])('offers %j as the same as %j', (unmatched, matched) => {
    expect(nameSuggestions([unmatched], ['Name', matched]).get(unmatched)).toBe(matched);
  });

  it.each([
    ['Customer', ['Customer ID']], // no guessing beyond folding
    ['Custmer ID', ['Customer ID']],
    ['id', ['ID', 'I.D.']], // two candidates: nothing
    ['__', ['-']], // folds to nothing
  ])('offers nothing for %j', (unmatched, matched) => {
    expect(nameSuggestions([unmatched], matched).size).toBe(0);
  });

  it('folds case, spaces, underscores, hyphens and dots only', () => {
    expect(foldName(' A_b-c.d e ')).toBe('abcde');
    expect(foldName('a/b')).toBe('a/b');
  });
});

describe('mapColumn', () => {
  const base = entry('a.csv', ['Customer ID', 'Total']);
  const spelled = entry('b.csv', ['customer_id', 'Total']);
  const other = entry('c.csv', ['customer_id', 'Customer ID']);

  it('renames the column in every file that has it, and the page sees the new name', () => {
    const again = entry('d.csv', ['customer_id']);
    const { files, refusal } = mapColumn([base, spelled, again], headerColumnsOf, 'customer_id', 'Customer ID');
    expect(refusal).toBeNull();
    expect(files.map((file) => file.config.columnMap)).toEqual([{}, { customer_id: 'Customer ID' }, { customer_id: 'Customer ID' }]);
    expect(unmatchedColumns(files)).toEqual([]);
    expect(mappingsOf(files, headerColumnsOf).map(({ fileIndex, from, to }) => [fileIndex, from, to])).toEqual([
      [1, 'customer_id', 'Customer ID'],
      [2, 'customer_id', 'Customer ID'],
    ]);
    expect(columnsOf(unmapColumn(files, 1, 'customer_id')[1])).toEqual(['customer_id', 'Total']);
  });

  it('skips a file that already has the name, and refuses when no file could take it', () => {
    const mixed = mapColumn([base, spelled, other], headerColumnsOf, 'customer_id', 'Customer ID');
    expect(mixed.files.map((file) => file.config.columnMap)).toEqual([{}, { customer_id: 'Customer ID' }, {}]);
    const refused = mapColumn([base, other], headerColumnsOf, 'customer_id', 'Customer ID');
    expect(refused.refusal).toBe(
      "Could not rename the columns of 'c.csv': 'customer_id' cannot become 'Customer ID', a column the file already has",
    );
  });

  it('maps a renamed column again from its header name, and back to it without an entry', () => {
    const once = mapColumn([base, spelled], headerColumnsOf, 'customer_id', 'cid').files;
    const twice = mapColumn(once, headerColumnsOf, 'cid', 'Customer ID').files;
    expect(twice[1].config.columnMap).toEqual({ customer_id: 'Customer ID' });
    expect(mapColumn(twice, headerColumnsOf, 'Customer ID', 'customer_id').files[1].config.columnMap).toEqual({});
  });
});
