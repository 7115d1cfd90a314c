import { useState } from 'react';
import { IS_DESKTOP } from '../ground/channel';
import { Icon, ToggleSwitch } from '../ground/kit';
import type { LocalModelSettings } from './appSettings';
import { useAppStore } from '../ground/store';
import { cellposeCheck } from './cellposeCheck';
import { errorText } from '../ground/errors';
import {
  CELLPOSE_MODEL_CHOICES,
  isListedModel,
  LISTED_DEFAULT_MODEL,
  localModelStatus,
  mergeLocalModel,
  parseDiameter,
  verifiedVersion,
  versionFromCheck,
} from './localModel';

const OTHER = '__other__';

function writeLocal(patch: Partial<LocalModelSettings> | { verified?: string }) {
  const { settings, setSettings } = useAppStore.getState();
  setSettings({ localModel: mergeLocalModel(settings.localModel, patch) });
}

export function LocalModelCard() {
  const local = useAppStore((s) => s.settings.localModel);
  const [custom, setCustom] = useState(() => !isListedModel(local.model));
  const [customText, setCustomText] = useState(() => (isListedModel(local.model) ? '' : local.model));
  const [diameterText, setDiameterText] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const status = localModelStatus(testing, IS_DESKTOP, verifiedVersion(local));
  const off = !IS_DESKTOP;

  const test = async () => {
    setTesting(true);
    setFailure(null);
    try {
      const answer = await cellposeCheck(useAppStore.getState().settings.localModel.python);
      writeLocal({ verified: versionFromCheck(answer) });
    } catch (err) {
      writeLocal({ verified: undefined });
      setFailure(errorText(err));
    } finally {
      setTesting(false);
    }
  };

  return (
    <section className="panel" aria-label="Modelo local" style={{ padding: 14, opacity: off ? 0.55 : 1 }}>
      {/* A disabled fieldset switches off every field and button inside at once. */}
      <fieldset disabled={off} className="settings-fieldset">
        <div style={{ display: 'flex', alignItems: 'flex-start', gap: 8 }}>
          <div style={{ flex: 1 }}>
            <strong>Modelo local</strong>
            <div className="muted" style={{ fontSize: 12 }}>
              Cellpose, en este equipo
            </div>
          </div>
          <span
            style={{ display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: 12, color: status.tone === 'ok' ? 'var(--ok)' : 'var(--muted)' }}
          >
            {status.tone === 'checking' && <span className="spinner" aria-hidden="true" />}
            {status.text}
          </span>
        </div>
        <div className="field">
          <label className="field-label" htmlFor="local-python">
            Python
          </label>
          <input
            id="local-python"
            className="input"

            spellCheck={false}
            placeholder="python3 o la ruta al Python de tu entorno (venv/conda)"
            value={local.python}
            onChange={(e) => writeLocal({ python: e.target.value })}
          />
          <span className="field-hint">
            Necesita Cellpose instalado: <code>pip install cellpose</code>
          </span>
        </div>
        <div style={{ display: 'flex', gap: 8 }}>
          <div className="field" style={{ flex: 2, minWidth: 0 }}>
            <label className="field-label" htmlFor="local-model">
              Modelo
            </label>
            {custom ? (
              <div style={{ display: 'flex', gap: 6 }}>
                <input
                  id="local-model"
                  className="input"

                  spellCheck={false}
                  placeholder="Nombre o ruta del modelo"
                  value={customText}
                  style={{ flex: 1, minWidth: 0 }}
                  onChange={(e) => {
                    setCustomText(e.target.value);
                    if (e.target.value.trim() !== '') writeLocal({ model: e.target.value.trim() });
                  }}
                />
                <button
                  type="button"
                  className="btn"
                  onClick={() => {
                    setCustom(false);
                    writeLocal({ model: LISTED_DEFAULT_MODEL });
                  }}
                >
                  Lista
                </button>
              </div>
            ) : (
              <select
                id="local-model"
                className="select"
                value={local.model}
                onChange={(e) => {
                  if (e.target.value === OTHER) {
                    setCustomText('');
                    setCustom(true);
                  } else writeLocal({ model: e.target.value });
                }}
              >
                {CELLPOSE_MODEL_CHOICES.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.label}
                  </option>
                ))}
                <option value={OTHER}>Otro…</option>
              </select>
            )}
          </div>
          <div className="field" style={{ flex: 1, minWidth: 0 }}>
            <label className="field-label" htmlFor="local-diameter">
              Diámetro (px)
            </label>
            <input
              id="local-diameter"
              className="input"
              type="number"
              min={0}
              step={1}

              value={diameterText ?? String(local.diameter)}
              onChange={(e) => {
                setDiameterText(e.target.value);
                writeLocal({ diameter: parseDiameter(e.target.value) });
              }}
              onBlur={() => setDiameterText(null)}
            />
            <span className="field-hint">Diámetro 0 = automático.</span>
          </div>
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <ToggleSwitch label="Usar GPU" checked={local.useGpu} onChange={(useGpu) => writeLocal({ useGpu })} />
          <span style={{ flex: 1, fontSize: 12 }}>Usar GPU (si Cellpose la detecta)</span>
          <button type="button" className="btn" disabled={testing} onClick={() => void test()}>
            Probar
          </button>
        </div>
        {failure && (
          <div role="alert" style={{ display: 'flex', gap: 6, color: 'var(--danger)', fontSize: 12 }}>
            <Icon name="error" size={14} style={{ marginTop: 1, flex: 'none' }} />
            <span>{failure}</span>
          </div>
        )}
        <p className="faint" style={{ margin: 0, fontSize: 12 }}>
          En modo <strong>local</strong> las imágenes nunca salen de este equipo. En modo <strong>híbrido</strong> se envía al proveedor una sola
          imagen por llamada, con las células candidatas numeradas, para que la IA las clasifique. El modo se elige en la solapa Prompt de cada
          proyecto.
        </p>
      </fieldset>
    </section>
  );
}
