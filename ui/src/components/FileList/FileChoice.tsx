// One of a file row's choices (sheet, header row, encoding): a compact select named by its label.
interface FileChoiceProps {
  label: string;
  value: string;
  options: { value: string; text: string }[];
  onChoose: (value: string) => void;
  wide?: boolean;
}

export function FileChoice({ label, value, options, onChoose, wide = false }: FileChoiceProps) {
  return (
    <select
      className={`field fileList-sheet${wide ? ' is-wide' : ''}`}
      aria-label={label}
      title={label}
      value={value}
      onChange={(event) => onChoose(event.target.value)}
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.text}
        </option>
      ))}
    </select>
  );
}
