// The page as React renders it at start-up: the same tree for the window and for the HTML that the
// build writes into index.html ahead of the script (scripts/prerender.mjs), so that the window can
// paint the page before its script has been fetched and run.
import { StrictMode } from 'react';
import { App } from './App';

export function Page() {
  return (
    <StrictMode>
      <App />
    </StrictMode>
  );
}
