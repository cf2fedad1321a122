import { TAB_BUTTONS, isTabButtonActive, type Tab } from '../../state/tabs';
import './TabBar.css';

interface TabBarProps {
  activeTab: Tab;
  onSelect: (tab: Tab) => void;
}

export function TabBar({ activeTab, onSelect }: TabBarProps) {
  return (
    <div className="tabBar" role="tablist">
      {TAB_BUTTONS.map(({ tab, label }) => {
        const active = isTabButtonActive(tab, activeTab);
        return (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={active}
            className={`tabBar-button${active ? ' is-active' : ''}`}
            onClick={() => onSelect(tab)}
          >
            {label}
          </button>
        );
      })}
      <div className="tabBar-spacer" />
    </div>
  );
}
