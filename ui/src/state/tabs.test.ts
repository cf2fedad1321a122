import { afterSettingsButton, isTabButtonActive, type Tab } from './tabs';

describe('tab rules', () => {
  it.each<[Tab, Tab]>([
    ['merge', 'settings'],
    ['apply', 'settings'],
    ['settings', 'merge'],
  ])('settings button pressed on %s shows %s', (from, to) => {
    expect(afterSettingsButton(from)).toBe(to);
  });

  it('highlights no tab button while the settings view is shown', () => {
    expect(isTabButtonActive('merge', 'settings')).toBe(false);
    expect(isTabButtonActive('apply', 'settings')).toBe(false);
    expect(isTabButtonActive('apply', 'apply')).toBe(true);
    expect(isTabButtonActive('merge', 'apply')).toBe(false);
  });
});
