import { fireEvent, render, screen } from '@testing-library/react';
import type { Tab } from '../../state/tabs';
import { TabBar } from './TabBar';

// Which buttons are drawn selected, as the user sees them.
function selectedLabels(): string[] {
  return screen
    .getAllByRole('tab')
    .filter((button) => button.getAttribute('aria-selected') === 'true' && button.classList.contains('is-active'))
    .map((button) => button.textContent ?? '');
}

describe('TabBar', () => {
  it.each<[Tab, string[]]>([
    ['merge', ['Merge']],
    ['apply', ['Apply']],
    ['settings', []],
  ])('with %s shown highlights %j', (active, labels) => {
    render(<TabBar activeTab={active} onSelect={() => {}} />);
    expect(screen.getAllByRole('tab').map((button) => button.textContent)).toEqual(['Merge', 'Apply']);
    expect(selectedLabels()).toEqual(labels);
  });

  it('asks for the tab whose button was pressed', () => {
    const onSelect = vi.fn();
    render(<TabBar activeTab="settings" onSelect={onSelect} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Apply' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Merge' }));
    expect(onSelect.mock.calls).toEqual([['apply'], ['merge']]);
  });
});
