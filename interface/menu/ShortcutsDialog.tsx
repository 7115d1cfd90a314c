import { Kbd, Modal } from '../ground/kit';
import { shortcutGroups } from './shortcutList';

export function ShortcutsDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal title="Atajos de teclado" onClose={onClose} width={720}>
      <div className="shortcut-groups">
        {shortcutGroups().map((group) => (
          <section key={group.title} aria-label={group.title}>
            <div className="menubar-section" style={{ padding: '0 0 4px' }}>
              {group.title}
            </div>
            {group.rows.map(([keys, description]) => (
              <div key={`${keys}|${description}`} className="shortcut-row">
                <span className="muted">{description}</span>
                <Kbd>{keys}</Kbd>
              </div>
            ))}
          </section>
        ))}
      </div>
    </Modal>
  );
}
