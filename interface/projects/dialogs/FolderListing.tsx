import { Icon } from '../../ground/kit';
import type { DirEntry } from './fileDialogModel';

export interface FolderListingProps {
  entries: DirEntry[];
  selected: readonly string[];
  selectedFolder: string | null;
  /** A press on a row: the browser's click count and the time it came. */
  onPress: (entry: DirEntry, count: number, at: number) => void;
  /** Enter on a row: open the folder or take the file. */
  onActivate: (entry: DirEntry) => void;
}

const ROW_STYLE = { width: '100%', border: 'none', background: 'none', color: 'inherit', textAlign: 'left' as const, font: 'inherit' };

export function FolderListing({ entries, selected, selectedFolder, onPress, onActivate }: FolderListingProps) {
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
        const isSelected = entry.dir ? entry.name === selectedFolder : selected.includes(entry.name);
        return (
          <button
            key={`${entry.dir ? 'd' : 'f'}:${entry.name}`}
            type="button"
            role="option"
            aria-selected={isSelected}
            className={`list-row${isSelected ? ' selected' : ''}`}
            style={ROW_STYLE}
            onClick={(e) => onPress(entry, e.detail, e.timeStamp)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              // Not the button's own click: Enter opens or takes, a click only selects.
              e.preventDefault();
              onActivate(entry);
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
