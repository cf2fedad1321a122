import { createRoot, hydrateRoot } from 'react-dom/client';
import { Page } from './page';
import './styles/global.css';

// The built index.html carries the start-up page already rendered (scripts/prerender.mjs), which
// the window paints before this script runs; React then takes over those elements. The page
// served without it (the dev server) is rendered from nothing.
const root = document.getElementById('root')!;
if (root.hasChildNodes()) hydrateRoot(root, <Page />);
else createRoot(root).render(<Page />);
