// Mapping unmatched columns onto matched ones in the panel: the suggestion, the choice, a drag,
// the refusal, and the undo, wired to page state as the page wires them.
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, it } from 'vitest';
import { unmatchedColumns, validFiles } from '../../presets/fileColumns';
import type { StateChange } from '../../state/fileActions';
import { withFiles } from '../../state/fileUpkeep';
import { initialPageState, type PageState } from '../../state/pageState';
import { entry } from '../../testing/fileEntries';
import '../../testing/pointerEvents';
import type { FileEntry } from '../../types';
import { columnAnalysisProps } from '../FilesPanel/FilesPanel';
import { ColumnAnalysis } from './ColumnAnalysis';

let latest: PageState;
function Page({ files }: { files: FileEntry[] }) {
  const [state, setState] = useState(() => withFiles(initialPageState(), files));
  latest = state;
  return <ColumnAnalysis {...columnAnalysisProps(state, (change: StateChange) => setState(change))} />;
}

const threeExports = () => [
  entry('a.csv', ['Customer ID', 'Total']),
  entry('b.csv', ['customer_id', 'Total']),
  entry('c.txt', ['CustomerID', 'Total', 'Note']),
];
const maps = () => latest.files.map((file) => file.config.columnMap);

afterEach(cleanup);

it('suggests by folded name, merges on one click per spelling, and undoes', () => {
  render(<Page files={threeExports()} />);
  // "Note" folds to no matched name: no suggestion for it.
  expect(screen.getAllByRole('button', { name: /^Same as/ }).map((button) => button.textContent)).toEqual([
    'Same as Customer ID?',
    'Same as Customer ID?',
  ]);
  fireEvent.click(screen.getAllByRole('button', { name: 'Same as Customer ID?' })[0]);
  fireEvent.click(screen.getByRole('button', { name: 'Same as Customer ID?' }));
  expect(maps()).toEqual([{}, { customer_id: 'Customer ID' }, { CustomerID: 'Customer ID' }]);
  expect(unmatchedColumns(validFiles(latest.files))).toEqual(['Note']);

  const mapped = within(screen.getByRole('list', { name: 'Mapped columns' }));
  expect(mapped.getAllByRole('listitem').map((item) => item.firstChild?.textContent)).toEqual([
    'customer_id → Customer ID',
    'CustomerID → Customer ID',
  ]);
  fireEvent.click(mapped.getByRole('button', { name: 'Undo customer_id → Customer ID' }));
  expect(maps()).toEqual([{}, {}, { CustomerID: 'Customer ID' }]);
});

it('maps by the choice on the chip and by dragging it onto a matched chip', () => {
  render(<Page files={threeExports()} />);
  fireEvent.change(screen.getByRole('combobox', { name: 'Map Note to a matched column' }), { target: { value: 'Total' } });
  // c.txt already has Total: refused with the program's words, nothing changes.
  expect(screen.getByRole('alert').textContent).toBe(
    "Could not rename the columns of 'c.txt': 'Note' cannot become 'Total', a column the file already has",
  );
  expect(maps()).toEqual([{}, {}, {}]);

  const chip = screen.getByRole('button', { name: /^(✓ )?customer_id$/ });
  const target = screen.getByRole('group', { name: 'Matched columns' }).querySelector('[data-matched-column="Customer ID"]')!;
  document.elementFromPoint = () => target;
  const selectedBefore = [...latest.selectedUnmatched];
  fireEvent.pointerDown(chip, { clientX: 10, clientY: 10, pointerId: 1 });
  fireEvent.pointerMove(chip, { clientX: 60, clientY: 10, pointerId: 1 });
  fireEvent.pointerUp(chip, { clientX: 60, clientY: 10, pointerId: 1 });
  fireEvent.click(chip);
  expect(maps()).toEqual([{}, { customer_id: 'Customer ID' }, {}]);
  // The drag did not also choose or leave out the chip.
  expect(latest.selectedUnmatched).toEqual(selectedBefore);
});
