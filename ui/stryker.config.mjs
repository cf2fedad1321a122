// Mutation testing of the page's decision modules: `npm run mutate` (slow; not part of the test
// command). Each mutant is a small change to the code (a flipped condition, a dropped statement,
// an emptied string...) that the unit tests should notice. `MUTATE_FOLDERS=options,merge npm run
// mutate` limits a run to some of the folders. The report lands in reports/mutation/.
const allFolders = ['columns', 'presets', 'merge', 'options', 'intake', 'state'];
const folders = process.env.MUTATE_FOLDERS ? process.env.MUTATE_FOLDERS.split(',') : allFolders;

/** @type {import('@stryker-mutator/api/core').PartialStrykerOptions} */
export default {
  testRunner: 'vitest',
  vitest: { configFile: 'vite.config.ts' },
  mutate: [
    ...folders.map((folder) => `src/${folder}/**/*.{ts,tsx}`),
    '!src/**/*.test.{ts,tsx}',
  ],
  // Only the tests that reach a mutant run against it.
  coverageAnalysis: 'perTest',
  // The machine is shared: two test processes at most unless asked otherwise (--concurrency N).
  concurrency: 2,
  timeoutMS: 10000,
  reporters: ['clear-text', 'progress', 'html', 'json'],
  htmlReporter: { fileName: 'reports/mutation/mutation.html' },
  jsonReporter: { fileName: 'reports/mutation/mutation.json' },
  tempDirName: '.stryker-tmp',
  cleanTempDir: true,
  thresholds: { high: 90, low: 75, break: null },
};
