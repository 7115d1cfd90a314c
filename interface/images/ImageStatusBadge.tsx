import type { ImageStatus } from '../projects/types';
import { Icon } from '../ground/kit/Icon';
import { IMAGE_STATUS_STYLES } from './imageStatus';

function Marker({ status }: { status: ImageStatus }) {
  const { color } = IMAGE_STATUS_STYLES[status];
  if (status === 'running') return <span className="spinner" style={{ width: 9, height: 9, borderWidth: 1.5 }} />;
  if (status === 'done') return <Icon name="check" size={11} stroke={2.4} style={{ color }} />;
  if (status === 'error') return <Icon name="warning" size={11} stroke={2} style={{ color }} />;
  return <span className="dot" style={{ background: color }} />;
}

export function ImageStatusBadge({ status, compact, title }: { status: ImageStatus; compact?: boolean; title?: string }) {
  const style = IMAGE_STATUS_STYLES[status];
  return (
    <span
      title={title}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 5,
        fontSize: 11,
        color: status === 'pending' ? 'var(--muted)' : style.color,
        whiteSpace: 'nowrap',
      }}
    >
      <Marker status={status} />
      {!compact && style.text}
    </span>
  );
}
