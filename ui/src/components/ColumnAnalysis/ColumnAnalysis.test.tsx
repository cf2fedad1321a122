import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { resultColumns } from '../../columns/resultColumns';
import type { StateChange } from '../../state/fileActions';
import { withFiles } from '../../state/fileUpkeep';
import { initialPageState, type PageState } from '../../state/pageState';
import { entry, exclusions } from '../../testing/fileEntries';
import { placeBoxes } from '../../testing/pointerEvents';
import type { FileEntry } from '../../types';
import { FileList } from '../FileList/FileList';
import { columnAnalysisProps } from '../FilesPanel/FilesPanel';
import { ColumnAnalysis } from './ColumnAnalysis';

// The panel wired to page state as the page wires it; the latest state is kept for the checks.
let latest: PageState;
function Page({ files, options }: { files: FileEntry[]; options?: Partial<PageState> }) {
  const [state, setState] = useState(() => withFiles({ ...initialPageState(), ...options }, files));
  latest = state;
  const apply = (change: StateChange) => setState(change);
  return <ColumnAnalysis {...columnAnalysisProps(state, apply)} />;
}

const chipsIn = (label: string) => Array.from(screen.getByRole('group', { name: label }).querySelectorAll<HTMLElement>('.columnChip'));
const matchedNames = () => chipsIn('Matched columns').map((chip) => chip.textContent);
const chipTitles = (file: string) => Array.from(screen.getByRole('group', { name: file }).querySelectorAll<HTMLElement>('.columnChip'), (chip) => chip.title);
const labels = () => resultColumns(latest).map((item) => item.col);

afterEach(cleanup);

describe('vertical panel', () => {
  const a = entry('a.csv', ['id', 'name', 'note']);
  const b = entry('b.csv', ['id', 'city']);

  it('matched chips: a press released within 4 px toggles, beyond that it drags to the nearest chip', () => {
    render(<Page files={[a, b]} />);
    expect(matchedNames()).toEqual(['id', 'name', 'note']);
    const place = () => placeBoxes(chipsIn('Matched columns'), (i) => ({ left: i * 124, top: 0, width: 120, height: 20 }));
    place();
    const [first] = chipsIn('Matched columns');

    // Moved 3 px: a click, which excludes the column from every file.
    fireEvent.pointerDown(first, { clientX: 60, clientY: 10 });
    fireEvent.pointerMove(first, { clientX: 63, clientY: 10 });
    fireEvent.pointerUp(first, { clientX: 63, clientY: 10 });
    expect(exclusions(latest.files)).toEqual([['id'], ['id']]);
    expect(chipsIn('Matched columns')[0].title).toBe('Click to include · drag to reorder');
    expect(screen.getByRole('button', { name: 'Reset' })).toBeTruthy();

    // Moved beyond 4 px onto the third chip: the first goes there, nothing is toggled.
    place();
    fireEvent.pointerDown(first, { clientX: 60, clientY: 10 });
    fireEvent.pointerMove(first, { clientX: 300, clientY: 12 });
    expect(screen.getByTestId('drop-bar').parentElement?.textContent).toBe('note');
    expect(first.classList.contains('is-pressed')).toBe(true);
    fireEvent.pointerUp(first, { clientX: 300, clientY: 12 });
    expect(matchedNames()).toEqual(['name', 'note', 'id']);
    expect(exclusions(latest.files)).toEqual([['id'], ['id']]);
    expect(labels()).toEqual(['name', 'note', 'city']);

    // Dragged and released back on itself: nothing changes.
    place();
    const [again] = chipsIn('Matched columns');
    fireEvent.pointerDown(again, { clientX: 60, clientY: 10 });
    fireEvent.pointerMove(again, { clientX: 70, clientY: 10 });
    fireEvent.pointerUp(again, { clientX: 70, clientY: 10 });
    expect(matchedNames()).toEqual(['name', 'note', 'id']);

    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(exclusions(latest.files)).toEqual([[], []]);
  });

  it('unmatched chips select and deselect; All, None, the selection line and the result columns follow', () => {
    render(<Page files={[a, b, entry('c.csv', ['zip'])]} />);
    // With unmatched columns kept, every one is chosen until the user leaves one out.
    const unmatchedNames = () => chipsIn('Unmatched columns').map((chip) => chip.textContent);
    expect(unmatchedNames()).toEqual(['✓ city', '✓ zip']);
    expect(labels()).toEqual(['id', 'name', 'note', 'city', 'zip']);
    fireEvent.click(screen.getByRole('button', { name: '✓ city' }));
    expect(latest.selectedUnmatched).toEqual(['zip']);
    expect(screen.getByText('1 of 2 unmatched columns will be included')).toBeTruthy();
    // Every matched chip stays written, also where a file lacks the column.
    expect(labels()).toEqual(['id', 'name', 'note', 'zip']);
    fireEvent.click(screen.getByRole('button', { name: 'None' }));
    expect(latest.selectedUnmatched).toEqual([]);
    expect(unmatchedNames()).toEqual(['city', 'zip']);
    expect(screen.getByText('0 of 2 unmatched columns will be included')).toBeTruthy();
    expect(labels()).toEqual(['id', 'name', 'note']);
    fireEvent.click(screen.getByRole('button', { name: 'zip' }));
    expect(labels()).toEqual(['id', 'name', 'note', 'zip']);
    fireEvent.click(screen.getByRole('button', { name: 'All' }));
    expect(latest.selectedUnmatched).toEqual(['city', 'zip']);
    expect(labels()).toEqual(['id', 'name', 'note', 'city', 'zip']);
  });

  it('hides the unmatched block without unmatched columns kept, and says when nothing is in common', () => {
    render(<Page files={[entry('bad.xlsx', [], { error: 'e' })]} options={{ selectedUnmatched: ['x'] }} />);
    expect(screen.getByText('No columns in common')).toBeTruthy();
    expect(screen.getByText('Matched columns').parentElement?.textContent).toContain('0');
    cleanup();
    render(<Page files={[a, b]} options={{ keepUnmatched: false }} />);
    expect(screen.queryByText('Unmatched columns')).toBeNull();
  });
});

describe('horizontal panel', () => {
  const a = entry('a.csv', ['id', 'name']);
  const b = entry('b.csv', ['id', 'city', 'name']);

  it('marks skipped duplicates, toggles per file and offers Reset all on the first block', () => {
    render(<Page files={[entry('bad.xls', [], { error: 'e' }), a, b]} options={{ direction: 'horizontal' }} />);
    const second = within(screen.getByRole('group', { name: 'b.csv' }));
    expect(chipTitles('b.csv')).toEqual(['Skipped (duplicate)', 'Click to exclude', 'Skipped (duplicate)']);
    fireEvent.click(second.getByText('id'));
    expect(exclusions(latest.files)).toEqual([[], [], []]);
    fireEvent.click(second.getByText('city'));
    expect(exclusions(latest.files)).toEqual([[], [], ['city']]);
    expect(within(screen.getByRole('group', { name: 'a.csv' })).getByRole('button', { name: 'Reset all' })).toBeTruthy();
    expect(second.queryByRole('button', { name: 'Reset all' })).toBeNull();

    const first = within(screen.getByRole('group', { name: 'a.csv' }));
    fireEvent.click(first.getByRole('button', { name: 'Deselect all' }));
    expect(exclusions(latest.files)).toEqual([[], ['id', 'name'], ['city']]);
    // With the first file's columns gone, the second file's are no longer duplicates.
    expect(chipTitles('b.csv')).toEqual(['Click to exclude', 'Click to include', 'Click to exclude']);
    fireEvent.click(first.getByRole('button', { name: 'Select all' }));
    expect(exclusions(latest.files)).toEqual([[], [], ['city']]);
    fireEvent.click(first.getByRole('button', { name: 'Reset all' }));
    expect(exclusions(latest.files)).toEqual([[], [], []]);
  });
});

describe('file list row', () => {
  it('tags the first valid file BASE in horizontal mode only', () => {
    const files = [entry('bad.xls', [], { error: 'e' }), entry('a.csv', ['id']), entry('b.csv', ['id'])];
    const { rerender } = render(<FileList files={files} isHorizontal onRemove={() => {}} onReorder={() => {}} />);
    const rows = screen.getAllByTestId('file-row');
    expect(within(rows[1]).getByText('BASE')).toBeTruthy();
    expect(screen.getAllByText('BASE')).toHaveLength(1);
    rerender(<FileList files={files} isHorizontal={false} onRemove={() => {}} onReorder={() => {}} />);
    expect(screen.queryByText('BASE')).toBeNull();
  });
});
