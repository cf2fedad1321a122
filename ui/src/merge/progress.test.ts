import { groupDigits, isCancellation, newJobId, progressPercent, progressText, type MergeJob, type MergeProgress } from './progress';

const base: MergeProgress = {
  stage: 'starting',
  fileNumber: 0,
  fileCount: 0,
  fileName: '',
  rowsDone: 0,
  rowsTotal: 0,
  percent: 0,
  cancelRequested: false,
};
const job = (changes: Partial<MergeProgress> | null, cancelling = false, rowsExpected?: number): MergeJob => ({
  jobId: 'j',
  progress: changes === null ? null : { ...base, ...changes },
  cancelling,
  rowsExpected,
});

describe('the progress line', () => {
  it.each([
    ['no answer yet', job(null), 'Starting…'],
    ['reading', job({ stage: 'reading', fileNumber: 3, fileCount: 10, fileName: 'sales.csv' }), 'Reading sales.csv (3 of 10)'],
    ['merging', job({ stage: 'merging', fileNumber: 10, fileCount: 10 }), 'Merging'],
    ['writing, total known', job({ stage: 'writing', rowsDone: 420000, rowsTotal: 1000000 }), 'Writing 420,000 of 1,000,000 rows'],
    ['writing while files are still read', job({ stage: 'writing', rowsDone: 1234567 }), 'Writing 1,234,567 rows'],
    ['writing the first batch', job({ stage: 'writing', rowsDone: 0, rowsTotal: 999 }), 'Writing 0 of 999 rows'],
    ['one row written, total unknown', job({ stage: 'writing', rowsDone: 1 }), 'Writing 1 row'],
    ['a total of one row', job({ stage: 'writing', rowsDone: 1, rowsTotal: 1 }), 'Writing 1 of 1 row'],
    ['the page knows the total', job({ stage: 'writing', rowsDone: 334848 }, false, 1000000), 'Writing 334,848 of 1,000,000 rows'],
    ['the program\'s total over the page\'s', job({ stage: 'writing', rowsDone: 5, rowsTotal: 500 }, false, 400), 'Writing 5 of 500 rows'],
    ['more written than the page counted', job({ stage: 'writing', rowsDone: 11 }, false, 10), 'Writing 11 rows'],
    ['done, the call not yet answered', job({ stage: 'done', percent: 100 }), 'Finishing…'],
    ['cancel pressed', job({ stage: 'writing', rowsDone: 5 }, true), 'Cancelling…'],
    ['cancel seen by the program', job({ stage: 'reading', cancelRequested: true }), 'Cancelling…'],
  ])('%s', (_, value, text) => {
    expect(progressText(value)).toBe(text);
  });

  it('groups digits the same way whatever the machine locale', () => {
    expect([0, 999, 1000, 2000000, 12.7].map(groupDigits)).toEqual(['0', '999', '1,000', '2,000,000', '12']);
  });

  it('keeps the bar between 0 and 100', () => {
    expect([job(null), job({ percent: 47 }), job({ percent: 140 }), job({ percent: -3 })].map(progressPercent)).toEqual([
      0, 47, 100, 0,
    ]);
  });
});

it('tells a cancelled merge from a failure by the exact text', () => {
  expect(isCancellation('Merge cancelled')).toBe(true);
  expect(isCancellation('Failed to write: Merge cancelled')).toBe(false);
  expect(isCancellation('merge cancelled')).toBe(false);
});

it('never gives the same job id twice', () => {
  const ids = new Set(Array.from({ length: 100 }, newJobId));
  expect(ids.size).toBe(100);
});

it('reads the program\'s "starting" stage as starting', () => {
  expect(progressText(job({ stage: 'starting' }))).toBe('Starting…');
});
