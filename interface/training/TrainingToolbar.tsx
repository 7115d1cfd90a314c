import type { ReactNode } from 'react';
import { DELETE_KEY_LABEL, MOD_KEY_LABEL } from '../ground/keys';
import { ColorDot } from '../ground/kit/ColorDot';
import { Icon } from '../ground/kit/Icon';
import type { IconName } from '../ground/kit/icons';
import { Kbd } from '../ground/kit/Kbd';
import type { Label } from '../projects/types';
import type { TrainingTool } from './trainingKeys';

export const TRAINING_TOOLS: readonly { tool: TrainingTool; name: string; key: string; icon: IconName }[] = [
  { tool: 'rect', name: 'Rectángulo', key: 'R', icon: 'rect' },
  { tool: 'ellipse', name: 'Círculo / elipse', key: 'C', icon: 'ellipse' },
  { tool: 'select', name: 'Seleccionar y mover', key: 'V', icon: 'select' },
];

/** Below this width the toolbar drops its words and key caps. */
export const TOOLBAR_NARROW = 820;

interface Props {
  narrow: boolean;
  tool: TrainingTool;
  onTool: (t: TrainingTool) => void;
  canDelete: boolean;
  onDelete: () => void;
  canUndo: boolean;
  onUndo: () => void;
  canRedo: boolean;
  onRedo: () => void;
  canCopy: boolean;
  onCopy: () => void;
  active: Label | null;
  activeKey: number;
  /** Tools other screens add: counter, display and calibration. */
  extras?: ReactNode;
}

export function ToolButton({ title, icon, disabled, pressed, onClick, children }: { title: string; icon: IconName; disabled?: boolean; pressed?: boolean; onClick: () => void; children?: ReactNode }) {
  return (
    <button
      type="button"
      className={pressed ? 'btn btn-ghost tr-tool active' : 'btn btn-ghost tr-tool'}
      title={title}
      aria-label={title}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} size={15} />
      {children}
    </button>
  );
}

export function TrainingToolbar(p: Props) {
  return (
    <div className="tr-toolbar">
      {TRAINING_TOOLS.map((t) => (
        <ToolButton key={t.tool} title={`${t.name} (${t.key})`} icon={t.icon} pressed={p.tool === t.tool} onClick={() => p.onTool(t.tool)}>
          {!p.narrow && (
            <>
              <span>{t.name}</span>
              <Kbd>{t.key}</Kbd>
            </>
          )}
        </ToolButton>
      ))}
      <div className="tr-sep" />
      <ToolButton title={`Borrar marca seleccionada (${DELETE_KEY_LABEL})`} icon="trash" disabled={!p.canDelete} onClick={p.onDelete} />
      <ToolButton title={`Deshacer (${MOD_KEY_LABEL} Z)`} icon="undo" disabled={!p.canUndo} onClick={p.onUndo} />
      <ToolButton title={`Rehacer (${MOD_KEY_LABEL} ⇧ Z)`} icon="redo" disabled={!p.canRedo} onClick={p.onRedo} />
      <ToolButton
        title={`Copiar la marca seleccionada, o todas si no hay ninguna (${MOD_KEY_LABEL} C). Pegar en otra imagen: ${MOD_KEY_LABEL} V`}
        icon="copy"
        disabled={!p.canCopy}
        onClick={p.onCopy}
      />
      <div className="tr-sep" />
      {p.extras}
      <div className="tr-active-label">
        {!p.narrow && <span className="faint">Etiqueta activa</span>}
        {p.active ? (
          <>
            <ColorDot color={p.active.color} size={9} round />
            <span className="ellipsis" style={{ maxWidth: 140 }}>{p.active.name}</span>
            {!p.narrow && p.activeKey <= 9 && <Kbd>{p.activeKey}</Kbd>}
          </>
        ) : (
          <span className="faint">{p.narrow ? 'sin etiqueta' : 'ninguna · dibujá una forma para crear la primera'}</span>
        )}
      </div>
    </div>
  );
}
