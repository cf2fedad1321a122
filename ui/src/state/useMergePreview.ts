// The preview table's data while it is open: reloaded, after a short rest, whenever the request
// changes. An answer to an older request is dropped, and the rows of an earlier request are let go
// as soon as the request changes, so the table never shows rows of options no longer chosen.
import { useEffect, useRef, useState } from 'react';
import { fetchPreview, previewKey, PREVIEW_DELAY_MS, type MergePreview } from '../merge/preview';
import type { MergeRequest } from '../types';

export interface PreviewView {
  loading: boolean;
  preview: MergePreview | null;
  error: string | null;
}

export function useMergePreview(request: MergeRequest, open: boolean): PreviewView {
  const [view, setView] = useState<PreviewView>({ loading: false, preview: null, error: null });
  const latest = useRef(request);
  latest.current = request;
  const key = previewKey(request);

  useEffect(() => {
    if (!open) return;
    let current = true;
    setView({ loading: true, preview: null, error: null });
    const timer = setTimeout(() => {
      fetchPreview(latest.current).then(
        (preview) => current && setView({ loading: false, preview, error: null }),
        (error) => current && setView({ loading: false, preview: null, error: String(error) }),
      );
    }, PREVIEW_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [key, open]);

  return view;
}
