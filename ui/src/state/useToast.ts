import { useEffect, useRef, useState } from 'react';
import { ToastTimer } from './toast';

// Shows the toast for every new output path. Also gives a key that changes with each showing,
// so the overlay is mounted anew and its animation starts over.
export function useToast(lastOutputPath: string | null): { visible: boolean; showing: number } {
  const [visible, setVisible] = useState(false);
  const [showing, setShowing] = useState(0);
  const timer = useRef<ToastTimer | null>(null);
  timer.current ??= new ToastTimer(setVisible);

  useEffect(() => {
    if (lastOutputPath === null) return;
    timer.current?.show();
    setShowing((n) => n + 1);
  }, [lastOutputPath]);

  useEffect(() => () => timer.current?.cancel(), []);

  return { visible: visible && lastOutputPath !== null, showing };
}
