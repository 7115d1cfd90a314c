import type { ReactNode } from 'react';
import { PROVIDERS } from '../providers/catalog';
import { IS_DESKTOP } from '../ground/channel';
import { Icon } from '../ground/kit';
import { useAppStore } from '../ground/store';
import { AccountSection } from './AccountSection';
import { LocalModelCard } from './LocalModelCard';
import { PriceEditor } from './PriceEditor';
import { ProviderKeyCard } from './ProviderKeyCard';
import { DefaultProviderRow, DonationRow, ProjectsFolderRow, ThemeRow } from './SettingsRows';
import './settings.css';

function Section({ title, description, children }: { title: string; description?: string; children: ReactNode }) {
  return (
    <section aria-label={title} style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <div>
        <h2>{title}</h2>
        {description && (
          <p className="muted" style={{ margin: '4px 0 0', fontSize: 12.5 }}>
            {description}
          </p>
        )}
      </div>
      {children}
    </section>
  );
}

function BackButton() {
  const view = useAppStore((s) => s.view);
  const project = useAppStore((s) => s.project);
  if (view.kind !== 'settings' || view.from !== 'project' || !project) return null;
  const text = `Volver a ${project.name}`;
  const back = () => {
    const { back: stored, go } = useAppStore.getState();
    if (stored) go(stored.view, stored.focus);
    else go({ kind: 'project', tab: 'training' });
  };
  return (
    <button type="button" className="btn" title={text} onClick={back}>
      <Icon name="chevronLeft" size={14} />{' '}
      <span className="ellipsis" style={{ maxWidth: 280 }}>
        {text}
      </span>
    </button>
  );
}

function PrivacyBanner() {
  return (
    <div className="banner info" style={{ alignItems: 'flex-start' }}>
      <Icon name="lock" size={15} style={{ marginTop: 2, flex: 'none', color: 'var(--accent)' }} />
      <p style={{ margin: 0, lineHeight: 1.5 }}>
        <strong>Las claves se guardan solo en este equipo</strong>
        {IS_DESKTOP
          ? ', en el llavero del sistema operativo. No se copian a los proyectos ni se exportan.'
          : ' (en modo navegador de desarrollo, en el almacenamiento local).'}{' '}
        <strong>Las imágenes se envían al proveedor elegido</strong> cuando probás el prompt o corrés un análisis, junto con los recortes de ejemplo.
        Revisá la política de datos del proveedor antes de usar imágenes sensibles.
      </p>
    </div>
  );
}

export function SettingsScreen() {
  return (
    <>
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, marginBottom: 18 }}>
        <h1 style={{ flex: 1, margin: 0, fontSize: 20, fontWeight: 600 }}>Configuración</h1>
        <BackButton />
      </div>
      <div className="scroll settings-body" style={{ display: 'flex', flexDirection: 'column', gap: 28, maxWidth: 980, paddingBottom: 24 }}>
        <Section
          title="Modelos y claves de API"
          description="Cada usuario usa su propia clave del proveedor que elija. Cada proyecto usa un proveedor, que se puede cambiar cuando quieras desde el selector arriba a la derecha del proyecto."
        >
          <PrivacyBanner />
          <div className="settings-grid">
            {PROVIDERS.map((p) => (
              <ProviderKeyCard key={p.id} provider={p} />
            ))}
            <LocalModelCard />
          </div>
          <DefaultProviderRow />
        </Section>
        <Section title="Precios de los modelos" description="Para estimar el costo de cada análisis en dólares y aplicar el tope de gasto.">
          <PriceEditor />
        </Section>
        <Section title="Cuenta">
          <AccountSection />
        </Section>
        <Section title="Apariencia">
          <ThemeRow />
        </Section>
        <Section title="Almacenamiento">
          <ProjectsFolderRow />
        </Section>
        <Section title="Apoyar el proyecto">
          <DonationRow />
        </Section>
      </div>
    </>
  );
}
