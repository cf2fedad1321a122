// The preview table's data while it is open: reloaded, after a short rest, whenever the request
// changes. The first rows show as soon as they come, the row count when it follows. An answer to
// an older request is dropped, and the program's work for it stopped; the rows of an earlier
// request are let go as soon as the request changes, so the table never shows rows of options no
// longer chosen.
import { useEffect, useRef, useState } from 'react';
import { fetchPreview, fetchRowCount, PreviewJobs, previewKey, PREVIEW_DELAY_MS, rememberRowCount, type MergePreview } from '../merge/preview';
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
    const jobs = new PreviewJobs();
    setView({ loading: true, preview: null, error: null });
    const timer = setTimeout(() => {
      const request = latest.current;
      jobs.run((jobId) => fetchPreview(request, jobId)).then(
        (preview) => {
          if (!current) return;
          setView({ loading: preview.totalRows === null, preview, error: null });
          if (preview.totalRows !== null) {
            rememberRowCount(request, preview.totalRows);
            return;
          }
          jobs.run((jobId) => fetchRowCount(request, jobId)).then(
            (totalRows) => {
              if (!current) return;
              rememberRowCount(request, totalRows);
              setView({ loading: false, preview: { ...preview, totalRows }, error: null });
            },
            (error) => current && setView({ loading: false, preview, error: String(error) }),
          );
        },
        (error) => current && setView({ loading: false, preview: null, error: String(error) }),
      );
    }, PREVIEW_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
      jobs.cancelAll();
    };
  }, [key, open]);

  return view;
}
