import { ToastTimer, fileNameOf } from './toast';

describe('ToastTimer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('hides the toast 3500 ms after it was shown', () => {
    const seen: boolean[] = [];
    const timer = new ToastTimer((v) => seen.push(v));
    timer.show();
    vi.advanceTimersByTime(3499);
    expect(seen).toEqual([true]);
    vi.advanceTimersByTime(1);
    expect(seen).toEqual([true, false]);
  });

  it('gives a newer success the full time again', () => {
    const seen: boolean[] = [];
    const timer = new ToastTimer((v) => seen.push(v));
    timer.show();
    vi.advanceTimersByTime(2000);
    timer.show();
    vi.advanceTimersByTime(3000);
    expect(seen).toEqual([true, true]);
    vi.advanceTimersByTime(500);
    expect(seen).toEqual([true, true, false]);
  });
});

describe('fileNameOf', () => {
  it.each([
    ['/home/ann/out/merged.xlsx', 'merged.xlsx'],
    ['C:\\Users\\ann\\merged.csv', 'merged.csv'],
    ['C:\\Users/ann\\mixed/last.tsv', 'last.tsv'],
    ['plain.txt', 'plain.txt'],
    ['/ends/with/', ''],
  ])('%s -> %s', (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});
