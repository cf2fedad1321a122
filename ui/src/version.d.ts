// Set by the build (vite.config.ts): the version the program calls itself.
declare const __COLVANE_VERSION__: string;
