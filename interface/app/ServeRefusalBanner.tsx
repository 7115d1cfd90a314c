import { useSyncExternalStore } from 'react';
import { onServeRefusal, serveRefusal } from '../ground/channel';
import { Icon } from '../ground/kit/Icon';

/** Across every screen, once serve mode has refused this tab: nothing here can work any more. */
export function ServeRefusalBanner() {
  const text = useSyncExternalStore(onServeRefusal, serveRefusal);
  if (text === null) return null;
  return (
    <div role="alert" className="banner danger" style={{ margin: 8, flex: 'none' }}>
      <Icon name="error" style={{ color: 'var(--danger)', flex: 'none' }} />
      <span style={{ flex: 1 }}>{text}</span>
    </div>
  );
}
