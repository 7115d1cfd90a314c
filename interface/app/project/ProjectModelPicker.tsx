import { getProvider, modelDisplayName, PROVIDERS, type ProviderId } from '../../providers/catalog';
import { DropdownMenu, type MenuEntry } from '../../ground/kit/DropdownMenu';
import { Icon } from '../../ground/kit/Icon';
import { useAppStore } from '../store';
import { pickerItemLabel, pickerProblem, switchProvider } from './providerChoice';

function choose(provider: ProviderId) {
  const state = useAppStore.getState();
  const model = switchProvider(state, provider);
  if (model === null) return;
  const info = getProvider(provider)!;
  if (state.keyStatus[provider] === 'missing') {
    state.toast(`Proyecto pasado a ${info.product}. Cargá la clave de API de ${info.name} para usarlo.`, 'info');
    state.go({ kind: 'settings', from: 'project' });
  } else {
    state.toast(`Este proyecto ahora usa ${info.product} (${modelDisplayName(model)})`, 'ok');
  }
}

export function ProjectModelPicker() {
  const project = useAppStore((s) => s.project);
  const online = useAppStore((s) => s.online);
  const keyStatus = useAppStore((s) => s.keyStatus);
  const settings = useAppStore((s) => s.settings);
  const running = useAppStore((s) => s.runner.active);
  if (!project) return null;

  const provider = getProvider(project.provider);
  const status = keyStatus[project.provider];
  const problem = pickerProblem({ online, keyStatus }, project.provider);
  const dotColor = problem ? (status === 'missing' ? 'var(--warn)' : 'var(--danger)') : status === 'valid' ? 'var(--ok)' : 'var(--faint)';
  const problemColor = status === 'missing' && online ? 'var(--warn)' : 'var(--danger)';

  const items: MenuEntry[] = [
    ...PROVIDERS.map((p) => ({
      label: pickerItemLabel({ settings }, p.id),
      icon: p.id === project.provider ? ('check' as const) : undefined,
      inset: true,
      shortcut: keyStatus[p.id] === 'missing' ? 'sin clave' : keyStatus[p.id] === 'invalid' ? 'clave inválida' : undefined,
      disabled: running,
      onSelect: () => choose(p.id),
    })),
    'sep',
    {
      label: 'Claves y modelos…',
      icon: 'settings',
      onSelect: () => useAppStore.getState().go({ kind: 'settings', from: 'project' }),
    },
  ];

  return (
    <DropdownMenu
      align="right"
      items={items}
      header={
        <div className="menu-head">
          <div style={{ fontWeight: 600, color: 'var(--text)', fontSize: 12 }}>IA de este proyecto</div>
          <div>
            {running ? 'Hay un análisis en curso: pausalo para cambiar de proveedor.' : 'Se usa para probar el prompt, analizar y leer documentos.'}
          </div>
        </div>
      }
      trigger={(toggle) => (
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          title={`${provider?.name ?? project.provider} · ${project.model} · tocá para cambiar`}
          onClick={toggle}
          style={{ color: 'var(--text)', gap: 6 }}
        >
          <span className="dot" style={{ background: dotColor }} />
          <span>{modelDisplayName(project.model)}</span>
          {problem && <span style={{ color: problemColor }}>· {problem}</span>}
          <Icon name="chevronDown" size={14} style={{ color: 'var(--muted)' }} />
        </button>
      )}
    />
  );
}
