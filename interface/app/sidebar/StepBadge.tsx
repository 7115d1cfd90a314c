import { Icon } from '../../ground/kit/Icon';

export function StepBadge({ n, done, current, active }: { n: number; done: boolean; current: boolean; active: boolean }) {
  const base = {
    width: 20,
    height: 20,
    borderRadius: '50%',
    display: 'inline-grid',
    placeItems: 'center',
    fontSize: 11,
    fontWeight: 600,
    flex: 'none',
  } as const;
  if (done) {
    return (
      <span style={{ ...base, background: 'var(--accent)', color: '#fff' }}>
        <Icon name="check" size={12} stroke={2.6} />
      </span>
    );
  }
  const look = active
    ? { background: 'var(--accent-soft)', color: 'var(--accent)' }
    : current
      ? { border: '1px solid var(--accent)', color: 'var(--accent)' }
      : { border: '1px solid var(--line2)', color: 'var(--muted)' };
  return <span style={{ ...base, ...look }}>{n}</span>;
}
