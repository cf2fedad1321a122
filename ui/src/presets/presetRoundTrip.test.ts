// A preset must write what the Merge & Save that saved it wrote: run quickly on new files of the
// same shapes (listed in another order), and loaded with Edit and merged again.
import { buildMergeRequest } from '../merge/mergeRequest';
import { initialPageState, type PageState } from '../state/pageState';
import { withFiles } from '../state/fileUpkeep';
import { coreHeader } from '../testing/coreHeader';
import { entry } from '../testing/fileEntries';
import type { FileEntry } from '../types';
import { buildPresetDocument } from './presetDocument';
import { quickRunRequest, takeOverForEditing, takeOverForQuickRun } from './presetTakeOver';

interface Shape {
  name: string;
  columns: string[];
  excluded?: string[];
}

interface Case {
  title: string;
  shapes: Shape[];
  options: Partial<PageState>;
}

const cases: Case[] = [
  {
    title: 'vertical keeping unmatched columns (jan without region, feb with it)',
    shapes: [{ name: 'jan.csv', columns: ['id', 'name'] }, { name: 'feb.csv', columns: ['id', 'name', 'region'] }],
    options: {},
  },
  {
    title: 'vertical with an excluded and reordered matched column',
    shapes: [
      { name: 'a.csv', columns: ['id', 'name', 'city', 'note'], excluded: ['note'] },
      { name: 'b.csv', columns: ['city', 'id', 'zip'] },
    ],
    options: { matchedColumnOrder: ['city', 'id', 'name', 'note'] },
  },
  {
    title: 'vertical with chosen unmatched columns',
    shapes: [{ name: 'a.csv', columns: ['id'] }, { name: 'b.csv', columns: ['id', 'x', 'y'] }, { name: 'c.csv', columns: ['z', 'id'] }],
    options: { selectedUnmatched: ['z', 'x'] },
  },
  {
    title: 'vertical without unmatched columns',
    shapes: [{ name: 'a.csv', columns: ['id', 'name', 'v'], excluded: ['v'] }, { name: 'b.csv', columns: ['name', 'id', 'w'] }],
    options: { keepUnmatched: false },
  },
  {
    title: 'horizontal join skipping duplicates, with exclusions',
    shapes: [
      { name: 'A.csv', columns: ['id', 'name', 'secret'], excluded: ['secret'] },
      { name: 'B.csv', columns: ['id', 'city', 'name'] },
      { name: 'C.csv', columns: ['key', 'city', 'zip'], excluded: ['zip'] },
    ],
    options: { direction: 'horizontal', joinColumns: ['id', 'id', 'key'] },
  },
  {
    title: 'horizontal join renaming duplicates, inner',
    shapes: [{ name: 'A.csv', columns: ['id', 'name'] }, { name: 'B.csv', columns: ['name', 'id'] }],
    options: { direction: 'horizontal', renameDuplicates: true, skipDuplicateColumns: false, joinMatchedOnly: true },
  },
  {
    title: 'horizontal by position, renaming duplicates',
    shapes: [{ name: 'A.csv', columns: ['id', 'name'], excluded: ['name'] }, { name: 'B.tsv', columns: ['id\tname'] }],
    options: { direction: 'horizontal', renameDuplicates: true, skipDuplicateColumns: false, joinColumns: ['', ''] },
  },
  {
    title: 'vertical with the source file column, reordered (a file has a column of that name)',
    shapes: [{ name: 'a.csv', columns: ['id', 'name'] }, { name: 'b.csv', columns: ['name', 'id', 'Source file'] }],
    options: { addSourceColumn: true, matchedColumnOrder: ['name', 'id'] },
  },
  {
    title: 'vertical with the source file column, unmatched columns not kept',
    shapes: [{ name: 'a.csv', columns: ['id', 'x'] }, { name: 'b.csv', columns: ['id', 'y'] }],
    options: { addSourceColumn: true, keepUnmatched: false },
  },
];

const entries = (shapes: Shape[], withExclusions: boolean): FileEntry[] =>
  shapes.map((s) => entry(s.name, s.columns, { excluded: withExclusions ? s.excluded : [] }));

function pageWith(files: FileEntry[], options: Partial<PageState>): PageState {
  const options_ = { ...initialPageState(), ...options };
  // Options that upkeep would replace are set after the files arrive, as the user would.
  const listed = withFiles(options_, files);
  return {
    ...listed,
    ...(options.joinColumns ? { joinColumns: options.joinColumns } : {}),
    ...(options.matchedColumnOrder ? { matchedColumnOrder: options.matchedColumnOrder } : {}),
  };
}

describe.each(cases)('$title', ({ shapes, options }) => {
  const columns = Object.fromEntries(shapes.map((s) => [`/data/${s.name}`, s.columns.flatMap((c) => c.split('\t'))]));
  const saving = pageWith(entries(shapes, true), options);
  const written = coreHeader(buildMergeRequest(saving, '/out/merged.csv'), columns);
  const doc = buildPresetDocument('P', saving);
  // Next month's files: the same shapes, no exclusions, listed in reverse order.
  const later = pageWith(entries(shapes, false).reverse(), { selectedUnmatched: saving.selectedUnmatched });

  it('the quick run writes the same header', () => {
    const { state } = takeOverForQuickRun(doc, later);
    expect(coreHeader(quickRunRequest(doc, state!, '/out/merged.csv'), columns)).toEqual(written);
  });

  it('Edit followed by Merge & Save writes the same header', () => {
    const { state } = takeOverForEditing(doc, later);
    expect(coreHeader(buildMergeRequest(state!, '/out/merged.csv'), columns)).toEqual(written);
  });
});
