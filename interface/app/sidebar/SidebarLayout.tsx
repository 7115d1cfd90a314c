import type { ReactNode } from 'react';
import { Sidebar } from './Sidebar';

export function SidebarLayout({ active, children }: { active: 'projects' | 'settings'; children: ReactNode }) {
  return (
    <div style={{ display: 'flex', flex: 1, minWidth: 0, height: '100%' }}>
      <Sidebar active={{ kind: active }} />
      <main style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', padding: '22px 28px 20px', overflow: 'auto' }}>{children}</main>
    </div>
  );
}
