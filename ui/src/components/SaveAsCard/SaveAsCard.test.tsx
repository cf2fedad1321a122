import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { SaveAsCard, countLine } from './SaveAsCard';

afterEach(cleanup);

describe('save as card', () => {
  it.each([
    [1, 3, '1 file · 3 rows'],
    [2, 1234567, '2 files · 1,234,567 rows'],
  ])('count line for %i files and %i rows', (files, rows, text) => {
    expect(countLine(files, rows)).toBe(text);
  });

  it('selects a format and merges; while merging the button is disabled', () => {
    const formats: string[] = [];
    const onMerge = vi.fn();
    const view = render(<SaveAsCard fileCount={1} rowCount={2} format="csv" isMerging={false} onFormat={(f) => formats.push(f)} onMerge={onMerge} />);
    expect(screen.getAllByRole('radio').map((b) => [b.textContent, b.getAttribute('aria-checked')])).toEqual([
      ['XLSX', 'false'],
      ['CSV', 'true'],
      ['TSV', 'false'],
      ['TXT', 'false'],
    ]);
    fireEvent.click(screen.getByRole('radio', { name: 'TSV' }));
    fireEvent.click(screen.getByRole('button', { name: 'Merge & Save' }));
    expect(formats).toEqual(['tsv']);
    expect(onMerge).toHaveBeenCalledTimes(1);
    view.rerender(<SaveAsCard fileCount={1} rowCount={2} format="csv" isMerging onFormat={() => {}} onMerge={onMerge} />);
    const button = screen.getByRole('button', { name: 'Merging...' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
  });

  it('offers "Write numbers as numbers" only while XLSX is chosen', () => {
    const changes: boolean[] = [];
    const card = (format: 'xlsx' | 'csv') => (
      <SaveAsCard fileCount={1} rowCount={2} format={format} isMerging={false} onFormat={() => {}} onMerge={() => {}} numbersAsNumbers={false} onNumbersAsNumbers={(on) => changes.push(on)} />
    );
    const view = render(card('xlsx'));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Write numbers as numbers' }));
    expect(changes).toEqual([true]);
    view.rerender(card('csv'));
    expect(screen.queryByRole('checkbox', { name: 'Write numbers as numbers' })).toBeNull();
  });
});
