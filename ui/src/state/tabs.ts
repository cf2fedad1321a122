// Which view the right column shows. "merge" and "apply" have buttons in the tab bar; the
// settings view is reached only through the header's settings button.
export type Tab = 'merge' | 'apply' | 'settings';

export const TAB_BUTTONS: { tab: Exclude<Tab, 'settings'>; label: string }[] = [
  { tab: 'merge', label: 'Merge' },
  { tab: 'apply', label: 'Apply' },
];

// The settings button opens the settings view, and pressed again while it is shown goes to the
// Merge tab (not back to the tab that was open before).
export function afterSettingsButton(active: Tab): Tab {
  return active === 'settings' ? 'merge' : 'settings';
}

// A tab button is drawn highlighted only while its own tab is shown; while the settings view is
// shown neither is.
export function isTabButtonActive(button: Tab, active: Tab): boolean {
  return button === active;
}
