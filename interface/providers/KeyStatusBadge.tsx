import type { KeyStatus } from './keysSlice';
import { KEY_STATUS_BADGES } from './keyStatusBadges';

/** A key's state: a dot in its colour (a spinner while checking) and its text. */
export function KeyStatusBadge({ status }: { status: KeyStatus }) {
  const badge = KEY_STATUS_BADGES[status];
  return (
    <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: 12, whiteSpace: 'nowrap' }}>
      {status === 'checking' ? (
        <span className="spinner" aria-hidden="true" />
      ) : (
        <span className="dot" aria-hidden="true" style={{ background: badge.color }} />
      )}
      <span style={{ color: status === 'missing' ? 'var(--muted)' : 'var(--text)' }}>{badge.text}</span>
    </span>
  );
}
