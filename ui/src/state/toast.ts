// The "File saved" toast: shown for 3.5 s after each new output path; a newer success restarts
// the full time.
export const TOAST_DURATION_MS = 3500;

export class ToastTimer {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private setVisible: (visible: boolean) => void) {}

  // A merge answered a new output path.
  show(): void {
    this.cancel();
    this.setVisible(true);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.setVisible(false);
    }, TOAST_DURATION_MS);
  }

  cancel(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}

// The output file's name: what follows the last "/" or "\".
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}
