import { useEffect, useState } from 'react';
import { LogoMark, Modal, PRODUCT_NAME } from '../ground/kit';
import { PACKAGE_INFO, shellVersion } from './appInfo';

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const [version, setVersion] = useState<string>(PACKAGE_INFO.version);

  useEffect(() => {
    let live = true;
    void shellVersion().then((v) => {
      if (live && v) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <Modal title="Acerca de Vireta" onClose={onClose} width={360}>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 8, textAlign: 'center' }}>
        <LogoMark size={48} />
        <div style={{ fontSize: 17, fontWeight: 700 }}>{PRODUCT_NAME}</div>
        <div>Versión {version}</div>
        <div className="muted" style={{ fontSize: 12 }}>
          Detección y conteo de células en fotos de microscopio con ayuda de IA.
        </div>
      </div>
    </Modal>
  );
}
