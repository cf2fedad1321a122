import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { entry } from '../../testing/fileEntries';
import { MergeMethodCard, type MergeOptions } from './MergeMethodCard';

const initial: MergeOptions = {
  direction: 'horizontal',
  keepUnmatched: true,
  renameDuplicates: false,
  skipDuplicateColumns: true,
  joinMatchedOnly: false,
  joinColumns: ['id', 'id'],
  addSourceColumn: false,
};

let latest: MergeOptions;

function Harness({ start }: { start: Partial<MergeOptions> }) {
  const [options, setOptions] = useState({ ...initial, ...start });
  latest = options;
  const files = [entry('A.csv', ['id', 'name']), entry('B.tsv', ['code\tid'])];
  return <MergeMethodCard files={files} {...options} onChange={(changes) => setOptions((o) => ({ ...o, ...changes }))} />;
}

const show = (start: Partial<MergeOptions> = {}) => render(<Harness start={start} />);
const box = (name: string) => screen.queryByRole('checkbox', { name });
const hint = () => document.querySelector('.joinColumns-hint')!.textContent;

afterEach(cleanup);

describe('merge method card', () => {
  it('switches direction and shows the options of the active entry', () => {
    show({ direction: 'vertical' });
    expect(box('Keep unmatched columns')).toBeTruthy();
    expect(screen.queryByText('Join on column')).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: 'Horizontally' }));
    expect(latest.direction).toBe('horizontal');
    expect(box('Keep unmatched columns')).toBeNull();
    expect(screen.getByText('Join on column')).toBeTruthy();
  });

  it('lists "— none —" and the split columns of each file; a choice gives one entry per file', () => {
    show({ joinColumns: [] });
    const select = screen.getByRole('combobox', { name: 'Join column of B.tsv' }) as HTMLSelectElement;
    expect([...select.options].map((o) => o.text)).toEqual(['— none —', 'code', 'id']);
    fireEvent.change(select, { target: { value: 'code' } });
    expect(latest.joinColumns).toEqual(['', 'code']);
  });

  it.each<[string, string[], boolean, string, boolean]>([
    ['left join', ['id', 'id'], false, 'Left join: all rows from file 1 are kept. Matching values from other files are added.', true],
    ['inner join', ['id', ''], true, 'Inner join: only rows with a match in all files are kept.', true],
    ['no join', ['', ''], false, 'No join selected — rows are placed side by side by position.', false],
    // The merge pairs rows by position unless the base file has a join column.
    ['only file 2 has a key', ['', 'id'], true, 'No join selected — rows are placed side by side by position.', false],
  ])('hint for %s', (_, joinColumns, joinMatchedOnly, text, matchedShown) => {
    show({ joinColumns, joinMatchedOnly });
    expect(hint()).toBe(text);
    expect(box('Save only matched rows') !== null).toBe(matchedShown);
  });

  it('the two duplicate-column options exclude each other when turned on', () => {
    show({ renameDuplicates: false, skipDuplicateColumns: true });
    fireEvent.click(box('Rename duplicate columns')!);
    expect(latest).toMatchObject({ renameDuplicates: true, skipDuplicateColumns: false });
    fireEvent.click(box('Do not add duplicate columns')!);
    expect(latest).toMatchObject({ renameDuplicates: false, skipDuplicateColumns: true });
    fireEvent.click(box('Do not add duplicate columns')!);
    expect(latest).toMatchObject({ renameDuplicates: false, skipDuplicateColumns: false });
    fireEvent.click(box('Rename duplicate columns')!);
    fireEvent.click(box('Rename duplicate columns')!);
    expect(latest).toMatchObject({ renameDuplicates: false, skipDuplicateColumns: false });
  });
});
