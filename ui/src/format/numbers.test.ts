import { countOf, formatCount, pageLocales } from './numbers';

describe('counts', () => {
  it('group digits in the page language, and in English where the language is unknown', () => {
    expect(formatCount(1234567)).toBe('1,234,567'); // the test browser speaks English
    expect(formatCount(-3)).toBe('0');
    expect(pageLocales(['de-DE'])).toEqual(['de-DE', 'en-US']);
    expect(pageLocales(['C', 'not a tag!'])).toEqual(['en-US']);
    expect(new Intl.NumberFormat(pageLocales(['de-DE'])).format(1234567)).toBe('1.234.567');
  });
});

describe('a count with its noun', () => {
  it.each<[number, string, string | undefined, string]>([
    [1, 'row', undefined, '1 row'],
    [0, 'row', undefined, '0 rows'],
    [2, 'col', undefined, '2 cols'],
    [1234567, 'row', undefined, '1,234,567 rows'],
    [1, 'valid file', undefined, '1 valid file'],
    [3, 'match', 'matches', '3 matches'],
  ])('%d %s', (count, singular, plural, text) => {
    expect(countOf(count, singular, plural)).toBe(text);
  });
});
