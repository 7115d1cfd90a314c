import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { CalibrationBadge } from '../../images/calibration';
import { DisplayAdjustButton } from '../../images/display';
import type { AnalysisImage, Label } from '../../projects/types';
import { ActionToolButton, QuickCountToolButton, ToolButton, ToolWords, WorkspaceToolbar, type MarkActions } from '../../images/workspace';
import { ColorDot } from '../../ground/kit/ColorDot';
import { Kbd } from '../../ground/kit/Kbd';
import type { ScreenAction } from '../../ground/store';
import { useElementWidth } from '../../training/useElementWidth';
import { EDITOR_TOOLS, type EditorTool } from './editorModel';

/** Below these widths the toolbar drops words and key caps, and then the calibration badge. */
export const TOOLBAR_NARROW = 820;
export const CALIBRATION_MIN_WIDTH = 1060;
export const LOCKED_TOOL_TITLE = 'Análisis bloqueado: solo lectura';

export interface EditorToolbarProps {
  analysisId: string;
  image: AnalysisImage;
  url: string | null;
  /** The editor's width, which decides the calibration badge. */
  width: number;
  tool: EditorTool;
  onTool: (t: EditorTool) => void;
  locked: boolean;
  actions: EditorActions;
  active: Label | null;
  activeKey: number;
  onBack: () => void;
}

export type EditorActions = MarkActions & {
  'image.quickCount': ScreenAction;
  'image.hemocytometer': ScreenAction;
  'image.reference': ScreenAction;
};

/** The editor's own actions beside the mark edits; the toolbar draws and publishes them. */
export function editorToolActions(o: {
  locked: boolean;
  counting: boolean;
  onCount: () => void;
  neubauer: boolean;
  onNeubauer: () => void;
  /** Reference mode: a hand count without the AI's detections. */
  reference: boolean;
  onReference: () => void;
  /** The editor's rules for the keys P, N and M beyond each action's enabled state. */
  keyAccepts: (action: 'quickCount' | 'panel') => ScreenAction['keyAccepts'];
}): Omit<EditorActions, keyof MarkActions> {
  return {
    'image.quickCount': {
      label: o.locked
        ? 'Análisis bloqueado: el contador rápido solo funciona en el conteo de referencia (M)'
        : 'Contador rápido: elegís hasta 4 estados y cada clic marca una célula, sin dibujarla (P)',
      enabled: !o.locked,
      checked: o.counting,
      run: o.onCount,
      keyAccepts: o.keyAccepts('quickCount'),
    },
    'image.hemocytometer': {
      label: 'Cámara de Neubauer: cuadrícula, concentración y viabilidad (N)',
      enabled: true,
      checked: o.neubauer,
      run: o.onNeubauer,
      keyAccepts: o.keyAccepts('panel'),
    },
    'image.reference': {
      label: 'Conteo de referencia: marcá a mano todas las células sin ver la IA, para medir su precisión (M)',
      enabled: true,
      checked: o.reference,
      run: o.onReference,
      keyAccepts: o.keyAccepts('panel'),
    },
  };
}

/**
 * Whether the toolbar drops its words: below 820 px, and also whenever they do not fit (the
 * width they needed is remembered, so showing them again waits until there is room).
 */
function useNarrowToolbar(ref: RefObject<HTMLDivElement | null>): boolean {
  const width = useElementWidth(ref);
  const [needed, setNeeded] = useState(TOOLBAR_NARROW);
  const narrow = width > 0 && width < needed;
  // eslint-disable-next-line react-hooks/exhaustive-deps -- after every render, since any render may change what the words need; a fitting bar sets nothing
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && !narrow && el.scrollWidth > el.clientWidth + 1) setNeeded(el.scrollWidth);
  });
  return narrow;
}

export function EditorToolbar(p: EditorToolbarProps) {
  const bar = useRef<HTMLDivElement>(null);
  const narrow = useNarrowToolbar(bar);
  return (
    <WorkspaceToolbar
      barRef={bar}
      label="Herramientas del editor"
      narrow={narrow}
      lead={
        <>
          <ToolButton title="Volver al lote" icon="chevronLeft" onClick={p.onBack}>
            {!narrow && <span>Lote</span>}
          </ToolButton>
          <div className="tr-sep" />
        </>
      }
      tools={EDITOR_TOOLS}
      tool={p.tool}
      onTool={p.onTool}
      lockedTitle={p.locked ? LOCKED_TOOL_TITLE : undefined}
      actions={p.actions}
      extras={
        <>
          <ActionToolButton action={p.actions['image.hemocytometer']} icon="table">
            <ToolWords narrow={narrow} text="Neubauer" keyText="N" />
          </ActionToolButton>
          <ActionToolButton action={p.actions['image.reference']} icon="eyeOff">
            <ToolWords narrow={narrow} text="Referencia" keyText="M" />
          </ActionToolButton>
          <QuickCountToolButton action={p.actions['image.quickCount']} narrow={narrow} />
          <DisplayAdjustButton url={p.url} channelNames={p.image.channelNames} />
          {p.width >= CALIBRATION_MIN_WIDTH && <CalibrationBadge image={p.image} scope={{ kind: 'analysis', analysisId: p.analysisId }} />}
        </>
      }
    >
      <div className="tr-active-label" title="Etiqueta activa">
        {p.active ? (
          <>
            <ColorDot color={p.active.color} size={9} round />
            <span className="ellipsis" style={{ maxWidth: 140 }}>
              {p.active.name}
            </span>
            {!narrow && p.activeKey >= 1 && p.activeKey <= 9 && <Kbd>{p.activeKey}</Kbd>}
          </>
        ) : (
          <span className="faint">sin etiqueta</span>
        )}
      </div>
    </WorkspaceToolbar>
  );
}
