// The shared sheets first, so that each component's sheet, which comes after them, refines them.
import './styles/global.css';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { Page } from './page';

// The built index.html carries the start-up page already rendered (scripts/prerender.mjs), which
// the window paints before this script runs; React then takes over those elements. The page
// served without it (the dev server) is rendered from nothing.
const root = document.getElementById('root')!;
if (root.hasChildNodes()) hydrateRoot(root, <Page />);
else createRoot(root).render(<Page />);
