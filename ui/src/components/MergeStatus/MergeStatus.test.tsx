import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { MergeJob } from '../../merge/progress';
import { MergeStatus } from './MergeStatus';

afterEach(cleanup);

const job: MergeJob = {
  jobId: 'j1',
  progress: {
    stage: 'writing',
    fileNumber: 2,
    fileCount: 2,
    fileName: 'b.csv',
    rowsDone: 420000,
    rowsTotal: 1000000,
    percent: 73,
    cancelRequested: false,
  },
  cancelling: false,
};

describe('merge status', () => {
  it('shows the stage and the bar of a running merge, and cancels that job once', () => {
    const onCancel = vi.fn();
    const view = render(<MergeStatus job={job} notice={null} onCancel={onCancel} onDismissNotice={() => {}} />);
    const bar = screen.getByRole('progressbar', { name: 'Merge progress' });
    expect(bar.getAttribute('aria-valuenow')).toBe('73');
    expect(screen.getByRole('status').textContent).toBe('Writing 420,000 of 1,000,000 rows');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onCancel).toHaveBeenCalledWith(job);

    view.rerender(<MergeStatus job={{ ...job, cancelling: true }} notice={null} onCancel={onCancel} onDismissNotice={() => {}} />);
    expect(screen.getByRole('status').textContent).toBe('Cancelling…');
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows a cancelled merge as a dismissable notice, and nothing when there is nothing to say', () => {
    const onDismiss = vi.fn();
    const view = render(<MergeStatus job={null} notice="Merge cancelled" onCancel={() => {}} onDismissNotice={onDismiss} />);
    expect(screen.getByRole('status').textContent).toBe('Merge cancelled');
    expect(screen.queryByRole('progressbar')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);

    view.rerender(<MergeStatus job={null} notice={null} onCancel={() => {}} onDismissNotice={onDismiss} />);
    expect(view.container.textContent).toBe('');
  });
});
