import { Moon, Settings, Sun } from 'lucide-react';
import { LogoGlyph } from './LogoGlyph';
import './Header.css';

interface HeaderProps {
  darkMode: boolean;
  settingsOpen: boolean;
  onToggleAppearance: () => void;
  onSettings: () => void;
}

// The buttons' tooltips are drawn by the page from `data-tooltip`, not by the web view from
// `title`: the web view keeps a native tooltip's old text after a click until the pointer leaves,
// while the page's follows the label as soon as it changes.
export function Header({ darkMode, settingsOpen, onToggleAppearance, onSettings }: HeaderProps) {
  const appearanceLabel = darkMode ? 'Switch to light mode' : 'Switch to dark mode';
  return (
    <header className="appHeader">
      <div className="appHeader-brand">
        <div className="appHeader-logo">
          <LogoGlyph />
        </div>
        <div className="appHeader-names">
          <span className="appHeader-name">Colvane</span>
          <span className="appHeader-subtitle">Excel &amp; CSV Merger</span>
        </div>
      </div>
      <div className="appHeader-actions">
        <button
          type="button"
          className="appHeader-iconButton"
          data-tooltip={appearanceLabel}
          aria-label={appearanceLabel}
          onClick={onToggleAppearance}
        >
          {/* Both icons, one shown by the document's theme: the page painted before its script has
              run (prerendered light) then shows the right one in the dark appearance as well. */}
          <Sun className="appHeader-themeIcon appHeader-themeIcon-sun" size={16} aria-hidden="true" />
          <Moon className="appHeader-themeIcon appHeader-themeIcon-moon" size={16} aria-hidden="true" />
        </button>
        <button
          type="button"
          className={`appHeader-iconButton${settingsOpen ? ' is-active' : ''}`}
          data-tooltip="Settings"
          aria-label="Settings"
          aria-pressed={settingsOpen}
          onClick={onSettings}
        >
          <Settings size={16} aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}
