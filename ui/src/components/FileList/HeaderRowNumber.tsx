// The header row by its number (from 1), for a header further down than the rows offered to click.
interface HeaderRowNumberProps {
  headerRow: number; // from 0
  onChoose: (headerRow: number) => void;
}

export function HeaderRowNumber({ headerRow, onChoose }: HeaderRowNumberProps) {
  const commit = (text: string) => {
    const row = Number(text);
    if (Number.isInteger(row) && row >= 1 && row - 1 !== headerRow) onChoose(row - 1);
  };
  return (
    <input
      key={headerRow}
      type="number"
      min={1}
      step={1}
      className="fileList-headerNumber"
      aria-label="Header row number"
      title="Header row number"
      defaultValue={headerRow + 1}
      onBlur={(event) => commit(event.currentTarget.value)}
      onKeyDown={(event) => event.key === 'Enter' && commit(event.currentTarget.value)}
    />
  );
}
