import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { Toast } from '../components/Toast/Toast';
import { useToast } from './useToast';

describe('useToast', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows each new output path for a full 3.5 s and hides at once when the path is cleared', () => {
    const { result, rerender } = renderHook(({ path }) => useToast(path), {
      initialProps: { path: null as string | null },
    });
    expect(result.current.visible).toBe(false);

    rerender({ path: '/out/first.xlsx' });
    expect(result.current.visible).toBe(true);
    const firstShowing = result.current.showing;
    act(() => vi.advanceTimersByTime(3000));

    rerender({ path: '/out/second.xlsx' });
    expect(result.current.showing).toBe(firstShowing + 1);
    act(() => vi.advanceTimersByTime(3499));
    expect(result.current.visible).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.visible).toBe(false);

    rerender({ path: '/out/third.xlsx' });
    expect(result.current.visible).toBe(true);
    rerender({ path: null }); // another merge started
    expect(result.current.visible).toBe(false);
  });
});

describe('Toast', () => {
  it('names the saved file and offers to open its folder', () => {
    const opened = vi.fn();
    render(<Toast path="C:\\Reports\\merged.xlsx" onOpenFolder={opened} />);
    expect(screen.getByText('File saved')).toBeTruthy();
    expect(screen.getByText('merged.xlsx')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open folder' }));
    expect(opened).toHaveBeenCalledTimes(1);
  });
});
