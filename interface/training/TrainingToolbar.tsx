import type { ReactNode } from 'react';
import { ColorDot } from '../ground/kit/ColorDot';
import { Kbd } from '../ground/kit/Kbd';
import type { Label } from '../projects/types';
import { WorkspaceToolbar, type MarkActions, type WorkspaceTool } from '../images/workspace';
import type { OfferedActions } from '../ground/useScreenActions';
import type { TrainingTool } from './trainingKeys';

export const TRAINING_TOOLS: readonly WorkspaceTool<TrainingTool>[] = [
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
  actions: MarkActions & OfferedActions;
  active: Label | null;
  activeKey: number;
  /** Tools other screens add: counter, display and calibration. */
  extras?: ReactNode;
}

export function TrainingToolbar(p: Props) {
  return (
    <WorkspaceToolbar narrow={p.narrow} tools={TRAINING_TOOLS} tool={p.tool} onTool={p.onTool} actions={p.actions} extras={p.extras}>
      <div className="tr-active-label">
        {!p.narrow && <span className="faint">Etiqueta activa</span>}
        {p.active ? (
          <>
            <ColorDot color={p.active.color} size={9} round />
            <span className="ellipsis" style={{ maxWidth: 140 }}>
              {p.active.name}
            </span>
            {!p.narrow && p.activeKey <= 9 && <Kbd>{p.activeKey}</Kbd>}
          </>
        ) : (
          <span className="faint">{p.narrow ? 'sin etiqueta' : 'ninguna · dibujá una forma para crear la primera'}</span>
        )}
      </div>
    </WorkspaceToolbar>
  );
}
