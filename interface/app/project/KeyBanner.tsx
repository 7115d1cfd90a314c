import { getProvider } from '../../providers/catalog';
import { Icon } from '../../ground/kit/Icon';
import { useAppStore } from '../store';
import type { ProjectTab } from '../../ground/store/types';
import { keyBannerState } from '../workflow';
import { switchProvider } from './providerChoice';

const toSettings = () => useAppStore.getState().go({ kind: 'settings', from: 'project' });

export function KeyBanner({ tab }: { tab: ProjectTab }) {
  const project = useAppStore((s) => s.project);
  const online = useAppStore((s) => s.online);
  const keyStatus = useAppStore((s) => s.keyStatus);
  const keyError = useAppStore((s) => s.keyError);
  const running = useAppStore((s) => s.runner.active);
  if (!project) return null;
  const state = keyBannerState({ tab, project, online, keyStatus, keyError });
  if (!state) return null;
  const provider = getProvider(project.provider);
  const providerName = provider?.name ?? project.provider;
  const style = { marginTop: 10, flex: 'none' } as const;

  if (state.kind === 'offline') {
    return (
      <div className="banner danger" style={style}>
        <Icon name="wifiOff" style={{ color: 'var(--danger)', flex: 'none' }} />
        <span style={{ flex: 1 }}>
          <b>Sin conexión.</b>{' '}
          <span className="muted">
            Podés seguir anotando y revisando resultados; para analizar hace falta internet. Los análisis en curso se pausan y se retoman donde
            quedaron.
          </span>
        </span>
        <button type="button" className="btn btn-sm" onClick={() => void useAppStore.getState().testKey(project.provider)}>
          Reintentar
        </button>
      </div>
    );
  }

  if (state.kind === 'missing') {
    const alt = state.alternative ? getProvider(state.alternative)! : null;
    const useAlternative = () => {
      const s = useAppStore.getState();
      if (alt && switchProvider(s, alt.id) !== null) s.toast(`Este proyecto ahora usa ${alt.product}`, 'ok');
    };
    return (
      <div className="banner warn" style={style}>
        <Icon name="key" style={{ color: 'var(--warn)', flex: 'none' }} />
        <span style={{ flex: 1 }}>
          <b>Falta la clave de API de {providerName}.</b>{' '}
          <span className="muted">
            Cargala en Configuración
            {alt && `, o pasá este proyecto a ${alt.product}, que ya tiene clave`}. Desde el selector de arriba a la derecha podés cambiar de
            proveedor cuando quieras.
          </span>
        </span>
        {alt && (
          <button
            type="button"
            className="btn btn-sm"
            disabled={running}
            title={running ? 'Hay un análisis en curso: pausalo para cambiar de proveedor.' : undefined}
            onClick={useAlternative}
          >
            Usar {alt.product}
          </button>
        )}
        <button type="button" className="btn btn-sm" onClick={toSettings}>
          Configurar
        </button>
      </div>
    );
  }

  return (
    <div className="banner danger" style={style}>
      <Icon name="error" style={{ color: 'var(--danger)', flex: 'none' }} />
      <span style={{ flex: 1 }}>
        <b>La clave de API de {providerName} no es válida.</b> <span className="muted">{state.message}</span>
      </span>
      <button type="button" className="btn btn-sm" onClick={toSettings}>
        Revisar clave
      </button>
    </div>
  );
}
