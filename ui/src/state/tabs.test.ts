import { afterSettingsButton, type Tab } from './tabs';

describe('tab rules', () => {
  it.each<[Tab, Tab]>([
    ['merge', 'settings'],
    ['apply', 'settings'],
    ['settings', 'merge'],
  ])('settings button pressed on %s shows %s', (from, to) => {
    expect(afterSettingsButton(from)).toBe(to);
  });
});
