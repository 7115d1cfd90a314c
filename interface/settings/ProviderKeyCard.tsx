import { useEffect, useState } from 'react';
import type { ProviderInfo } from '../providers/catalog';
import { keysApi } from '../providers/keysApi';
import { testTypedKey, type KeyVerdict } from '../providers/keysSlice';
import { IS_DESKTOP } from '../ground/channel';
import { Icon } from '../ground/kit';
import { useAppStore } from '../ground/store';
import { openExternalUrl } from '../ground/openExternal';
import { KeyStatusBadge } from '../providers/KeyStatusBadge';
import { KeyField } from './KeyField';
import { removeKey, saveKey } from './keyActions';
import { availableModelsText, isEditing, modelOptions, nextKeyStored, shownKeyError, testDisabled, testOverride } from './keyCard';

export function ProviderKeyCard({ provider }: { provider: ProviderInfo }) {
  const id = provider.id;
  const status = useAppStore((s) => s.keyStatus[id]);
  const error = useAppStore((s) => s.keyError[id]);
  const notice = useAppStore((s) => s.keyNotice[id]);
  const available = useAppStore((s) => s.availableModels[id]);
  const chosen = useAppStore((s) => s.settings.models[id]);
  const [keyStored, setKeyStored] = useState(status !== 'missing');
  const [replacing, setReplacing] = useState(false);
  const [draft, setDraftText] = useState('');
  // The verdict on a typed key that is not stored: shown on this card only.
  const [typed, setTyped] = useState<KeyVerdict | null>(null);
  const setDraft = (text: string) => {
    setDraftText(text);
    setTyped(null);
  };
  const editing = isEditing(keyStored, replacing);

  useEffect(() => setKeyStored((prev) => nextKeyStored(prev, status)), [status]);
  // A test of a typed key may have left a result without a stored key: ask the store.
  useEffect(() => {
    let live = true;
    keysApi.has(id).then(
      (has) => live && setKeyStored(has),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [id]);

  const save = async () => {
    if (draft.trim() === '') return;
    const key = draft;
    setDraft('');
    if (await saveKey(id, key)) {
      setKeyStored(true);
      setReplacing(false);
    } else setDraft(key);
  };
  const remove = async () => {
    if (await removeKey(id)) {
      setKeyStored(false);
      setReplacing(false);
    }
  };
  const test = async () => {
    const key = testOverride(editing, draft);
    if (key === undefined) return void useAppStore.getState().testKey(id);
    setTyped({ status: 'checking' });
    const verdict = await testTypedKey(id, key);
    // A verdict on a text that has since been edited away says nothing.
    setTyped((now) => (now?.status === 'checking' ? verdict : now));
  };
  const shownStatus = typed?.status ?? status;
  const shownError = typed ? typed.error : shownKeyError(status, error);
  const shownNotice = typed ? typed.notice : notice;
  const countText = availableModelsText(shownStatus, typed ? typed.models : available);
  const options = modelOptions(chosen, available, provider.models);

  return (
    <section className="panel" aria-label={provider.name} style={{ padding: 14, display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div style={{ display: 'flex', alignItems: 'flex-start', gap: 8 }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
            <strong>{provider.name}</strong>
            {provider.recommended && <span className="settings-pill">Recomendado</span>}
          </div>
          <div className="muted" style={{ fontSize: 12 }}>
            {provider.product}
          </div>
        </div>
        <KeyStatusBadge status={shownStatus} />
      </div>
      <div className="field">
        <div style={{ display: 'flex', alignItems: 'center' }}>
          <label className="field-label" htmlFor={`key-${id}`} style={{ flex: 1 }}>
            Clave de API
          </label>
          <button type="button" className="settings-link" onClick={() => void openExternalUrl(provider.keyUrl)}>
            Obtener una clave
          </button>
        </div>
        <KeyField
          id={`key-${id}`}
          editing={editing}
          draft={draft}
          placeholder={provider.keyHint}
          where={IS_DESKTOP ? 'en el llavero del sistema' : 'en este navegador (modo desarrollo)'}
          canCancel={keyStored}
          onDraft={setDraft}
          onSave={() => void save()}
          onReplace={() => setReplacing(true)}
          onRemove={() => void remove()}
          onCancel={() => {
            setDraft('');
            setReplacing(false);
          }}
        />
        {shownError && (
          <div role="alert" style={{ display: 'flex', gap: 6, alignItems: 'flex-start', color: 'var(--danger)', fontSize: 12 }}>
            <Icon name="error" size={14} style={{ marginTop: 1 }} />
            <span>{shownError}</span>
          </div>
        )}
        {shownNotice && (
          <div role="status" style={{ display: 'flex', gap: 6, alignItems: 'flex-start', color: 'var(--warn)', fontSize: 12 }}>
            <Icon name="warning" size={14} style={{ marginTop: 1 }} />
            <span>{shownNotice}</span>
          </div>
        )}
      </div>
      <div style={{ display: 'flex', alignItems: 'flex-end', gap: 8 }}>
        <div className="field" style={{ flex: 1, minWidth: 0 }}>
          <label className="field-label" htmlFor={`model-${id}`}>
            Modelo
          </label>
          <select
            id={`model-${id}`}
            className="select"
            value={chosen}
            onChange={(e) => {
              const { settings, setSettings } = useAppStore.getState();
              setSettings({ models: { ...settings.models, [id]: e.target.value } });
            }}
          >
            {options.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
        </div>
        <button type="button" className="btn" disabled={testDisabled(shownStatus, keyStored, draft)} onClick={() => void test()}>
          {shownStatus === 'checking' ? <span className="spinner" aria-hidden="true" /> : <Icon name="refresh" size={14} />}
          Probar conexión
        </button>
      </div>
      {countText && (
        <div className="faint" style={{ fontSize: 12 }}>
          {countText}
        </div>
      )}
    </section>
  );
}
