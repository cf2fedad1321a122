import { Check } from 'lucide-react';
import './CheckOption.css';

interface CheckOptionProps {
  label: string;
  description: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

// A check box with its label and description; a click anywhere on the entry flips it.
export function CheckOption({ label, description, checked, onChange }: CheckOptionProps) {
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={checked}
      aria-label={label}
      className={`checkOption${checked ? ' is-checked' : ''}`}
      onClick={() => onChange(!checked)}
    >
      <span className="checkOption-box" aria-hidden="true">
        {checked && <Check size={10} strokeWidth={4} />}
      </span>
      <span className="checkOption-text">
        <span className="checkOption-label">{label}</span>
        <span className="checkOption-description">{description}</span>
      </span>
    </button>
  );
}
