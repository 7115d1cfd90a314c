import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { CalibrationBadge } from '../../images/calibration';
import { DisplayAdjustButton } from '../../images/display';
import type { AnalysisImage, Label } from '../../projects/types';
import { DELETE_KEY_LABEL, MOD_KEY_LABEL } from '../../ground/keys';
import { ColorDot } from '../../ground/kit/ColorDot';
import { Kbd } from '../../ground/kit/Kbd';
import { ToolButton } from '../../training/TrainingToolbar';
import { useElementWidth } from '../../training/useElementWidth';
import { EDITOR_TOOLS, type EditorTool } from './editorModel';
import '../../training/training.css';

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
  canDelete: boolean;
  onDelete: () => void;
  canUndo: boolean;
  onUndo: () => void;
  canRedo: boolean;
  onRedo: () => void;
  canCopy: boolean;
  onCopy: () => void;
  counting: boolean;
  onCount: () => void;
  neubauer: boolean;
  onNeubauer: () => void;
  /** Reference mode: a hand count without the AI's detections. */
  reference: boolean;
  onReference: () => void;
  active: Label | null;
  activeKey: number;
  onBack: () => void;
}

/**
 * Whether the toolbar drops its words: below 820 px, and also whenever they do not fit (the
 * width they needed is remembered, so showing them again waits until there is room).
 */
function useNarrowToolbar(ref: RefObject<HTMLDivElement | null>): boolean {
  const width = useElementWidth(ref);
  const [needed, setNeeded] = useState(TOOLBAR_NARROW);
  const narrow = width > 0 && width < needed;
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && !narrow && el.scrollWidth > el.clientWidth + 1) setNeeded(el.scrollWidth);
  });
  return narrow;
}

export function EditorToolbar(p: EditorToolbarProps) {
  const bar = useRef<HTMLDivElement>(null);
  const narrow = useNarrowToolbar(bar);
  const words = (text: string, key: string) =>
    !narrow && (
      <>
        <span>{text}</span>
        <Kbd>{key}</Kbd>
      </>
    );
  return (
    <div ref={bar} className="tr-toolbar" role="toolbar" aria-label="Herramientas del editor">
      <ToolButton title="Volver al lote" icon="chevronLeft" onClick={p.onBack}>
        {!narrow && <span>Lote</span>}
      </ToolButton>
      <div className="tr-sep" />
      {EDITOR_TOOLS.map((t) => (
        <ToolButton
          key={t.tool}
          title={p.locked ? LOCKED_TOOL_TITLE : `${t.name} (${t.key})`}
          icon={t.icon}
          disabled={p.locked}
          pressed={!p.locked && p.tool === t.tool}
          onClick={() => p.onTool(t.tool)}
        >
          {words(t.name, t.key)}
        </ToolButton>
      ))}
      <div className="tr-sep" />
      <ToolButton title={`Borrar detección (${DELETE_KEY_LABEL})`} icon="trash" disabled={!p.canDelete} onClick={p.onDelete} />
      <ToolButton title={`Deshacer (${MOD_KEY_LABEL} Z)`} icon="undo" disabled={!p.canUndo} onClick={p.onUndo} />
      <ToolButton title={`Rehacer (${MOD_KEY_LABEL} ⇧ Z)`} icon="redo" disabled={!p.canRedo} onClick={p.onRedo} />
      <ToolButton
        title={`Copiar la detección seleccionada, o todas si no hay ninguna (${MOD_KEY_LABEL} C). Pegar en otra imagen: ${MOD_KEY_LABEL} V`}
        icon="copy"
        disabled={!p.canCopy}
        onClick={p.onCopy}
      />
      <div className="tr-sep" />
      <ToolButton title="Cámara de Neubauer: cuadrícula, concentración y viabilidad (N)" icon="table" pressed={p.neubauer} onClick={p.onNeubauer}>
        {words('Neubauer', 'N')}
      </ToolButton>
      <ToolButton
        title="Conteo de referencia: marcá a mano todas las células sin ver la IA, para medir su precisión (M)"
        icon="eyeOff"
        pressed={p.reference}
        onClick={p.onReference}
      >
        {words('Referencia', 'M')}
      </ToolButton>
      <ToolButton
        title={
          p.locked
            ? 'Análisis bloqueado: el contador rápido solo funciona en el conteo de referencia (M)'
            : 'Contador rápido: elegís hasta 4 estados y cada clic marca una célula, sin dibujarla (P)'
        }
        icon="tally"
        disabled={p.locked}
        pressed={p.counting}
        onClick={p.onCount}
      >
        {words('Contador rápido', 'P')}
      </ToolButton>
      <DisplayAdjustButton url={p.url} channelNames={p.image.channelNames} />
      {p.width >= CALIBRATION_MIN_WIDTH && <CalibrationBadge image={p.image} scope={{ kind: 'analysis', analysisId: p.analysisId }} />}
      <div className="tr-active-label" title="Etiqueta activa">
        {p.active ? (
          <>
            <ColorDot color={p.active.color} size={9} round />
            <span className="ellipsis" style={{ maxWidth: 140 }}>{p.active.name}</span>
            {!narrow && p.activeKey >= 1 && p.activeKey <= 9 && <Kbd>{p.activeKey}</Kbd>}
          </>
        ) : (
          <span className="faint">sin etiqueta</span>
        )}
      </div>
    </div>
  );
}
