import { useEffect, useMemo, useState } from 'react';
import { getProvider, modelDisplayName, PROVIDERS, type ProviderId } from '../../providers/catalog';
import { DialogFooter, Modal, TextField } from '../../ground/kit';
import { useAppStore } from '../../ground/store';
import { errorText } from '../../ground/errors';
import type { ProjectSummary } from '../types';
import { KeyStatusBadge } from '../../providers/KeyStatusBadge';
import { initialModel, initialProvider, modelOptions, providerOptionLabel, settingsModel } from './projectsScreenModel';
import { submitProjectForm } from './submitProject';

export interface ProjectDialogProps {
  existing?: ProjectSummary | null;
  onClose: () => void;
}

export function ProjectDialog({ existing, onClose }: ProjectDialogProps) {
  const settings = useAppStore((s) => s.settings);
  const keyStatus = useAppStore((s) => s.keyStatus);
  const available = useAppStore((s) => s.availableModels);
  // The kept draft is taken once: this dialog owns it from now on.
  const [draft] = useState(() => (existing ? null : useAppStore.getState().projectDraft));
  useEffect(() => {
    if (draft) useAppStore.getState().keepProjectDraft(null);
  }, [draft]);
  const [name, setName] = useState(existing?.name ?? draft?.name ?? '');
  const [description, setDescription] = useState(existing?.description ?? draft?.description ?? '');
  const [provider, setProvider] = useState<ProviderId>(() => draft?.provider ?? initialProvider(settings, keyStatus, existing ?? undefined));
  const [model, setModel] = useState(() => draft?.model ?? initialModel(settings, provider, existing ?? undefined));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const models = useMemo(() => modelOptions(provider, model, settings, available), [provider, model, settings, available]);
  const canSubmit = name.trim() !== '' && !busy;

  const submit = async () => {
    if (!canSubmit) return;
    setBusy(true);
    setError(null);
    try {
      const done = await submitProjectForm(useAppStore.getState, existing ?? undefined, { name, description, provider, model });
      setBusy(false);
      if (done) onClose();
    } catch (err) {
      setBusy(false);
      setError(errorText(err));
    }
  };

  const openSettings = () => {
    const { view, go } = useAppStore.getState();
    if (!existing)
      useAppStore.getState().keepProjectDraft({ name, description, provider, model, on: view.kind === 'project' ? 'project' : 'projects' });
    onClose();
    go(view.kind === 'project' ? { kind: 'settings', from: 'project' } : { kind: 'settings' });
  };

  const footer = (
    <DialogFooter onCancel={onClose} onConfirm={() => void submit()} disabled={!canSubmit} confirmLabel={existing ? 'Guardar' : 'Crear proyecto'} />
  );

  return (
    <Modal title={existing ? 'Editar proyecto' : 'Nuevo proyecto'} width={480} onClose={onClose} footer={footer}>
      <TextField
        id="project-name"
        label="Nombre"
        autoFocus
        value={name}
        placeholder="Cultivo HeLa · viabilidad 24 h"
        onText={setName}
        onEnter={() => void submit()}
      />
      <div className="field">
        <label className="field-label" htmlFor="project-description">
          Descripción
        </label>
        <textarea
          id="project-description"
          className="textarea"
          value={description}
          placeholder="Objetivo del estudio, muestra, condiciones…"
          onChange={(e) => setDescription(e.target.value)}
        />
      </div>
      <div style={{ display: 'flex', gap: 10 }}>
        <div className="field" style={{ flex: 1.3, minWidth: 0 }}>
          <label className="field-label" htmlFor="project-provider">
            Proveedor de IA
          </label>
          <select
            id="project-provider"
            className="select"
            value={provider}
            onChange={(e) => {
              const next = e.target.value as ProviderId;
              setProvider(next);
              setModel(settingsModel(settings, next));
            }}
          >
            {PROVIDERS.map((p) => (
              <option key={p.id} value={p.id}>
                {providerOptionLabel(p.id)}
              </option>
            ))}
          </select>
        </div>
        <div className="field" style={{ flex: 1, minWidth: 0 }}>
          <label className="field-label" htmlFor="project-model">
            Modelo
          </label>
          <select id="project-model" className="select" value={model} onChange={(e) => setModel(e.target.value)}>
            {models.map((m) => (
              <option key={m} value={m}>
                {modelDisplayName(m)}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="banner info" style={{ justifyContent: 'space-between' }}>
        <span>Clave de API de {getProvider(provider)?.name ?? provider}</span>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 10 }}>
          <KeyStatusBadge status={keyStatus[provider]} />
          {keyStatus[provider] === 'missing' && (
            <button type="button" className="btn btn-ghost btn-sm" style={{ color: 'var(--accent)', padding: '0 4px' }} onClick={openSettings}>
              Configurar
            </button>
          )}
        </span>
      </div>
      {error && (
        <div className="banner danger" role="alert">
          {error}
        </div>
      )}
    </Modal>
  );
}
