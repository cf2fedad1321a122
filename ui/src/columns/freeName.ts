// A repeated name of file `fileNumber` (from 1) becomes NAME_N with N the file number, or the
// next number whose name is free.
export function freeSuffixedName(name: string, fileNumber: number, taken: (name: string) => boolean): string {
  for (let number = fileNumber; ; number++) {
    const candidate = `${name}_${number}`;
    if (!taken(candidate)) return candidate;
  }
}
