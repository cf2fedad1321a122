// The logo tile's glyph: three lines of text and a chevron pointing right (files flowing into one).
export function LogoGlyph() {
  return (
    <svg width="18" height="18" viewBox="0 0 18 18" fill="none" aria-hidden="true">
      <g stroke="#fff" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
        <path d="M2.5 4.5h7" />
        <path d="M2.5 9h7" />
        <path d="M2.5 13.5h7" />
        <path d="M12.5 5.5 16 9l-3.5 3.5" />
      </g>
    </svg>
  );
}
