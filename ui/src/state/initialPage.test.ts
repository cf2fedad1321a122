import { initialPageState } from './pageState';

it('a fresh page is idle: nothing merging, no panel open, no choices made, XLSX output', () => {
  expect(initialPageState()).toMatchObject({
    isMerging: false,
    saveSettingsOpen: false,
    presetNameDraft: '',
    joinColumns: [],
    matchedColumnOrder: [],
    format: 'xlsx',
  });
});
