import { useEffect, useRef } from 'react';
import { onOpenedFilesEvent, takeOpenedFiles } from '../bridge/services';
import type { FileEntry } from '../types';

// Files opened with the program ("Open with", or a later start with files) join the list as if
// dropped on the window. The ones that arrived before the page listened are taken once it does;
// later ones are announced by an event. A failed call leaves the files waiting in the program.
export function useOpenedFiles(files: FileEntry[], onDrop: (paths: string[], files: FileEntry[]) => void): void {
  const latest = useRef({ files, onDrop });
  latest.current = { files, onDrop };

  useEffect(() => {
    let cancelled = false;
    let unlisten: (() => void) | undefined;
    const take = () => {
      takeOpenedFiles().then(
        (paths) => {
          if (!cancelled && paths.length > 0) latest.current.onDrop(paths, latest.current.files);
        },
        () => {},
      );
    };
    onOpenedFilesEvent(take).then(
      (cancel) => {
        if (cancelled) cancel();
        else {
          unlisten = cancel;
          take();
        }
      },
      () => {},
    );
    return () => {
      cancelled = true;
      unlisten?.();
    };
  }, []);
}
