import { Icon } from '../../ground/kit';
import type { DirEntry } from './fileDialogModel';

export interface FolderListingProps {
  entries: DirEntry[];
  selected: readonly string[];
  onOpenFolder: (name: string) => void;
  onSelectFile: (name: string) => void;
  onAcceptFile: (name: string) => void;
}

const ROW_STYLE = { width: '100%', border: 'none', background: 'none', color: 'inherit', textAlign: 'left' as const, font: 'inherit' };

export function FolderListing({ entries, selected, onOpenFolder, onSelectFile, onAcceptFile }: FolderListingProps) {
  if (entries.length === 0) {
    return (
      <div className="faint" style={{ padding: 16, textAlign: 'center' }}>
        No hay nada para elegir en esta carpeta
      </div>
    );
  }
  return (
    <div role="listbox" aria-label="Contenido de la carpeta">
      {entries.map((entry) => {
        const isSelected = !entry.dir && selected.includes(entry.name);
        return (
          <button
            key={`${entry.dir ? 'd' : 'f'}:${entry.name}`}
            type="button"
            role="option"
            aria-selected={isSelected}
            className={`list-row${isSelected ? ' selected' : ''}`}
            style={ROW_STYLE}
            onClick={() => (entry.dir ? onOpenFolder(entry.name) : onSelectFile(entry.name))}
            onDoubleClick={() => {
              if (!entry.dir) onAcceptFile(entry.name);
            }}
          >
            <Icon name={entry.dir ? 'folder' : 'file'} style={{ flex: 'none', color: 'var(--muted)' }} />
            <span className="ellipsis" style={{ flex: 1 }}>
              {entry.name}
            </span>
          </button>
        );
      })}
    </div>
  );
}
