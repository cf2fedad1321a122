import './DropZone.css';

interface DropZoneProps {
  onFilesAdded: (paths: string[]) => void;
  isDraggingOver: boolean;
  compact: boolean;
}

// The drop zone's frame. The whole window is the drop target, so this region only tells the user
// that a drag is over the window; clicking to browse and the full and compact forms are added
// together with the file intake.
export function DropZone({ isDraggingOver, compact }: DropZoneProps) {
  return (
    <div
      className={`dropZone${isDraggingOver ? ' is-dragging' : ''}${compact ? ' is-compact' : ''}`}
      data-testid="drop-zone"
    >
      <span className="dropZone-title">{isDraggingOver ? 'Release to add files' : 'Drop files here'}</span>
    </div>
  );
}
