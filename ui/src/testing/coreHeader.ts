// The header the program writes for a merge request, worked out from the column names of the
// input files alone: the model the page tests compare requests with. It follows the program's
// loading (exclusions applied at load), vertical and horizontal merge, and finishing steps.
import type { MergeRequest } from '../types';

export function coreHeader(request: MergeRequest, columnsByPath: Record<string, string[]>): string[] {
  const { files, settings } = request;
  const loaded = (i: number, keep = '') =>
    columnsByPath[files[i].path].filter((c) => c === keep || !files[i].excludedColumns.includes(c));
  let header: string[];
  if (settings.mergeDirection === 'horizontal') {
    header = settings.joinColumns[0] ? joined(request, loaded) : byPosition(request, loaded);
  } else {
    header = stacked(request, loaded);
    if (settings.addSourceColumn) {
      const used = new Set(files.flatMap((f) => [...columnsByPath[f.path], ...f.excludedColumns]));
      let name = 'Source file';
      for (let n = 2; used.has(name); n++) name = `Source file_${n}`;
      header.push(name);
    }
    const excluded = new Set(files.flatMap((f) => f.excludedColumns));
    header = header.filter((c) => !excluded.has(c));
  }
  if (settings.columnOrder.length > 0) {
    const ordered = settings.columnOrder.filter((c) => header.includes(c));
    header = settings.strictColumnOrder ? ordered : [...ordered, ...header.filter((c) => !settings.columnOrder.includes(c))];
  }
  return header;
}

type Loader = (i: number, keep?: string) => string[];

function stacked({ files, settings }: MergeRequest, loaded: Loader): string[] {
  const tables = files.map((_, i) => loaded(i));
  if (settings.keepColumns) return settings.keepColumns.filter((c) => tables.some((t) => t.includes(c)));
  const common = tables[0].filter((c) => tables.every((t) => t.includes(c)));
  if (!settings.keepUnmatched) return common;
  const union = [...new Set(tables.flat())];
  if (settings.selectedUnmatchedColumns.length === 0) return union;
  return union.filter((c) => common.includes(c) || settings.selectedUnmatchedColumns.includes(c));
}

function joined({ files, settings }: MergeRequest, loaded: Loader): string[] {
  const keyOf = (i: number) => settings.joinColumns[i] || settings.joinColumns[0];
  let acc = loaded(0, keyOf(0));
  if (!acc.includes(keyOf(0))) throw new Error(`Join column '${keyOf(0)}' not found in file 1.`);
  for (let i = 1; i < files.length; i++) {
    const key = keyOf(i);
    const right = loaded(i, key);
    if (!right.includes(key)) throw new Error(`Join column '${key}' not found in file ${i + 1}.`);
    const added: string[] = [];
    for (const c of right) {
      if (c === key) continue;
      if (!acc.includes(c)) added.push(c);
      else if (settings.renameDuplicates) added.push(`${c}_${i + 1}`);
    }
    acc = [...acc, ...added].filter((c) => !c.endsWith('_right'));
  }
  return acc;
}

function byPosition({ files, settings }: MergeRequest, loaded: Loader): string[] {
  const used = new Set<string>();
  const header: string[] = [];
  files.forEach((_, i) => {
    for (const c of loaded(i)) {
      let name: string | null = c;
      if (used.has(c)) name = settings.renameDuplicates ? `${c}_${i + 1}` : settings.skipDuplicateColumns ? null : c;
      if (name === null) continue;
      if (header.includes(name)) throw new Error(`duplicate: column with name '${name}' has more than one occurrence`);
      used.add(name);
      header.push(name);
    }
  });
  return header;
}
