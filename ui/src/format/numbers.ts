// The one way the page writes a count: digit grouping of the page's language, through
// Intl.NumberFormat, so that the file list, the totals and the progress strip agree. A language
// the engine does not know (a bare "C" locale) falls back to English grouping rather than none.
const FALLBACK = 'en-US';

export function pageLocales(languages: readonly string[]): string[] {
  const known = languages.filter((language) => {
    try {
      return Intl.NumberFormat.supportedLocalesOf([language]).length > 0;
    } catch {
      return false; // not a well-formed language tag
    }
  });
  return [...known, FALLBACK];
}

const languages = typeof navigator === 'undefined' ? [] : (navigator.languages ?? [navigator.language]);
const grouping = new Intl.NumberFormat(pageLocales(languages), { maximumFractionDigits: 0 });

// A whole count, never negative.
export function formatCount(count: number): string {
  return grouping.format(Math.max(0, Math.floor(count)));
}

// A count with its noun, singular for one: "1 row", "1,234 rows", "0 files".
export function countOf(count: number, singular: string, plural = `${singular}s`): string {
  return `${formatCount(count)} ${Math.max(0, Math.floor(count)) === 1 ? singular : plural}`;
}
