// A progress bar: a track and its fill, announced as a progressbar with the percent it shows. Its
// look comes from the caller's classes (`${look}-track`, `${look}-fill`).
interface ProgressBarProps {
  look: string;
  label: string;
  percent: number;
  valueText?: string;
}

export function ProgressBar({ look, label, percent, valueText }: ProgressBarProps) {
  return (
    <div
      className={`${look}-track`}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      aria-valuetext={valueText}
    >
      <div className={`${look}-fill`} style={{ width: `${percent}%` }} />
    </div>
  );
}
