import { formatCount, pageLocales } from './numbers';

describe('counts', () => {
  it('group digits in the page language, and in English where the language is unknown', () => {
    expect(formatCount(1234567)).toBe('1,234,567'); // the test browser speaks English
    expect(formatCount(-3)).toBe('0');
    expect(pageLocales(['de-DE'])).toEqual(['de-DE', 'en-US']);
    expect(pageLocales(['C', 'not a tag!'])).toEqual(['en-US']);
    expect(new Intl.NumberFormat(pageLocales(['de-DE'])).format(1234567)).toBe('1.234.567');
  });
});
