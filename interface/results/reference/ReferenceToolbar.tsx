import type { Label } from '../../projects/types';
import { ColorDot } from '../../shell/kit/ColorDot';
import { DELETE_KEY_LABEL, MOD_KEY_LABEL } from '../../shell/keys';
import { ToolButton } from '../../training/TrainingToolbar';
import type { ReferenceEditing } from './useReferenceMarks';
import '../../training/training.css';

export type ReferenceTool = 'select' | 'rect' | 'ellipse' | 'point';

const TOOLS: { tool: ReferenceTool; title: string; icon: 'select' | 'rect' | 'ellipse' | 'tally' }[] = [
  { tool: 'select', title: 'Mover marcas (V)', icon: 'select' },
  { tool: 'rect', title: 'Marcar con un rectángulo (R)', icon: 'rect' },
  { tool: 'ellipse', title: 'Marcar con una elipse (C)', icon: 'ellipse' },
  { tool: 'point', title: 'Contador rápido: cada clic marca una célula (P)', icon: 'tally' },
];

interface ReferenceToolbarProps {
  tool: ReferenceTool;
  onTool: (tool: ReferenceTool) => void;
  canDelete: boolean;
  onDelete: () => void;
  editing: ReferenceEditing;
  active: Label | null;
  onBack: () => void;
  onExit: () => void;
}

export function ReferenceToolbar({ tool, onTool, canDelete, onDelete, editing, active, onBack, onExit }: ReferenceToolbarProps) {
  return (
    <div className="tr-toolbar" role="toolbar" aria-label="Herramientas del conteo de referencia">
      <ToolButton title="Volver al lote" icon="chevronLeft" onClick={onBack} />
      <div className="tr-sep" />
      {TOOLS.map((t) => (
        <ToolButton key={t.tool} title={t.title} icon={t.icon} pressed={tool === t.tool} onClick={() => onTool(t.tool)} />
      ))}
      <div className="tr-sep" />
      <ToolButton title={`Borrar marca (${DELETE_KEY_LABEL})`} icon="trash" disabled={!canDelete} onClick={onDelete} />
      <ToolButton title={`Deshacer (${MOD_KEY_LABEL} Z)`} icon="undo" disabled={!editing.canUndo} onClick={editing.undo} />
      <ToolButton title={`Rehacer (${MOD_KEY_LABEL} ⇧ Z)`} icon="redo" disabled={!editing.canRedo} onClick={editing.redo} />
      <div className="tr-sep" />
      <ToolButton title="Conteo de referencia: salir y ver la IA (M)" icon="eye" pressed onClick={onExit}>
        <span>Ver la IA</span>
      </ToolButton>
      <div className="tr-active-label" title="Etiqueta activa">
        {active ? (
          <>
            <ColorDot color={active.color} size={9} round />
            <span className="ellipsis" style={{ maxWidth: 140 }}>{active.name}</span>
          </>
        ) : (
          <span className="faint">sin etiqueta</span>
        )}
      </div>
    </div>
  );
}
