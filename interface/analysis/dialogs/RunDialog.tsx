import { useMemo, useState } from 'react';
import type { Analysis } from '../../projects/types';
import { getProvider, modelDisplayName } from '../../providers/catalog';
import { formatUsd } from '../../providers/prices';
import { IS_DESKTOP } from '../../ground/channel';
import { formatInt, pluralize } from '../../ground/format';
import { DialogFooter } from '../../ground/kit/DialogFooter';
import { Icon } from '../../ground/kit/Icon';
import { Modal } from '../../ground/kit/Modal';
import { StatCard } from '../../ground/kit/StatCard';
import { useAppStore } from '../../ground/store';
import { currentBaseVersion } from '../../detection';
import { DETECTION_MODE_OPTIONS } from './detectionModes';
import { capText, parseCap, runSummary } from './runDialogModel';
import { UsdField } from './UsdField';

export interface RunDialogProps {
  analysis: Analysis;
  onConfirm: () => void;
  onClose: () => void;
}

function Banners({ kind, texts, loud }: { kind: 'danger' | 'warn' | 'info'; texts: string[]; loud?: string | null }) {
  return texts.map((text) =>
    text === loud ? (
      <div key={text} className={`banner ${kind}`} role="alert" data-cap-unenforced>
        <Icon name="warning" size={16} />
        <b>{text}</b>
      </div>
    ) : (
      <div key={text} className={`banner ${kind}`} role={kind === 'danger' ? 'alert' : undefined}>
        {text}
      </div>
    ),
  );
}

export function RunDialog({ analysis, onConfirm, onClose }: RunDialogProps) {
  const project = useAppStore((s) => s.project)!;
  const settings = useAppStore((s) => s.settings);
  const keyStatus = useAppStore((s) => s.keyStatus[project.provider]);
  const online = useAppStore((s) => s.online);
  const runActive = useAppStore((s) => s.runner.active);
  const [typed, setTyped] = useState(capText(analysis.costCapUsd));
  const capInput = parseCap(typed);
  const summary = useMemo(
    () => runSummary({ project, analysis, settings, keyStatus, online, isDesktop: IS_DESKTOP, runActive, capInput: parseCap(typed) }),
    [project, analysis, settings, keyStatus, online, runActive, typed],
  );
  const provider = getProvider(project.provider)?.name ?? project.provider;
  const { mode, estimate, price } = summary;
  const base = currentBaseVersion(project);
  const openSettings = () => {
    onClose();
    useAppStore.getState().go({ kind: 'settings', from: 'project' });
  };

  const confirm = () => {
    if (!summary.canRun) return;
    const cap = capInput.kind === 'valid' ? capInput.usd : undefined;
    if (cap !== analysis.costCapUsd) {
      useAppStore.getState().updateAnalysis(analysis.id, (a) => {
        const next = { ...a };
        if (cap === undefined) delete next.costCapUsd;
        else next.costCapUsd = cap;
        return next;
      });
    }
    onConfirm();
    onClose();
  };

  const keyTrouble = mode !== 'local' && (keyStatus === 'missing' || keyStatus === 'invalid');
  const footer = (
    <DialogFooter
      onCancel={onClose}
      onConfirm={confirm}
      confirmLabel="Analizar"
      disabled={!summary.canRun}
      autoFocus="confirm"
      before={
        keyTrouble && (
          <button type="button" className="btn" style={{ marginRight: 'auto' }} onClick={openSettings}>
            Configurar API key
          </button>
        )
      }
    />
  );

  const modeOption = DETECTION_MODE_OPTIONS.find((o) => o.mode === mode)!;
  const modeDetail = mode === 'local' ? ' · sin costo, no se envían imágenes' : mode === 'hybrid' ? ' · Cellpose ubica, la IA clasifica' : '';
  const cellsNote = summary.meanCells === 150 ? ' (valor por defecto: todavía no hay análisis terminados)' : ' (promedio de análisis anteriores)';

  return (
    <Modal title={`Analizar ${pluralize(summary.pending, 'imagen', 'imágenes')}`} onClose={onClose} width={540} footer={footer}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 8 }}>
          <StatCard label="Imágenes" value={formatInt(summary.pending)} />
          <StatCard label="Pedidos a la IA" value={`≈ ${formatInt(estimate.calls)}`} />
          <StatCard label="Costo estimado" value={summary.estimatedCost === undefined ? '–' : `≈ ${formatUsd(summary.estimatedCost)}`} />
        </div>
        <div className="muted" style={{ fontSize: 12 }}>
          {price ? (
            <>
              Estimación aproximada con {formatUsd(price.input)} / {formatUsd(price.output)} por millón de tokens (entrada / salida), ≈{' '}
              {formatInt(estimate.inputTokens + estimate.outputTokens)} tokens en total y ≈ {formatInt(Math.round(summary.meanCells))} células por
              imagen{cellsNote}. El consumo real queda registrado en los resultados.
            </>
          ) : (
            <>
              Precio desconocido para {modelDisplayName(project.model)} ·{' '}
              <button
                type="button"
                className="btn btn-ghost btn-sm"
                style={{ padding: 0, height: 'auto', color: 'var(--accent)' }}
                onClick={openSettings}
              >
                cargalo en Configuración
              </button>{' '}
              para ver el costo.
            </>
          )}
        </div>
        <UsdField
          id="run-cap"
          label="Tope de gasto (opcional)"
          placeholder="Sin tope"
          value={typed}
          invalid={capInput.kind === 'invalid'}
          onText={setTyped}
        >
          <div className="field-hint">
            El análisis se pausa al alcanzarlo{summary.spent > 0 ? ` (ya gastado: ${formatUsd(summary.spent)})` : ''}.
            {!summary.analysisPriced ? ' Requiere conocer el precio del modelo.' : ''}
          </div>
        </UsdField>
        {summary.cutImages > 0 && (
          <div className="banner info">
            {summary.cutImages === 1 ? '1 imagen grande se corta' : `${formatInt(summary.cutImages)} imágenes grandes se cortan`} en mosaicos:{' '}
            {formatInt(summary.tiles)} mosaicos en total para {pluralize(summary.pending, 'imagen', 'imágenes')}. Se configura en Prompt → Modo de
            detección.
          </div>
        )}
        <dl style={{ display: 'grid', gridTemplateColumns: 'auto 1fr', gap: '4px 12px', margin: 0, fontSize: 12.5 }}>
          <dt className="muted">Modo</dt>
          <dd style={{ margin: 0 }}>{modeOption.label + modeDetail}</dd>
          <dt className="muted">Proveedor</dt>
          <dd style={{ margin: 0 }}>
            {provider} · {modelDisplayName(project.model)}
          </dd>
          <dt className="muted">Prompt</dt>
          <dd style={{ margin: 0 }}>{base ? `Versión «${base.name}»` : 'Sin versión guardada'}</dd>
          <dt className="muted">Ejemplos</dt>
          <dd style={{ margin: 0 }}>
            {pluralize(summary.examples, 'ejemplo', 'ejemplos')} en {pluralize(summary.labelsWithExamples, 'etiqueta', 'etiquetas')}
          </dd>
        </dl>
        <Banners kind="danger" texts={summary.errors} />
        <Banners kind="warn" texts={summary.warnings} loud={summary.capUnenforced} />
        <div className="banner info">
          {mode === 'local'
            ? 'Las imágenes se procesan en este equipo con Cellpose. Podés pausar y retomar en cualquier momento.'
            : `Las imágenes se envían a ${provider} para el análisis${mode === 'hybrid' ? ', con las células candidatas numeradas' : ''}. Podés pausar y retomar en cualquier momento.`}
        </div>
      </div>
    </Modal>
  );
}
