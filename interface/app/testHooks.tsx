// Handles for the end-to-end tests, present only in builds made with VITE_TEST_HOOKS=1:
// the store, the key functions the settings screen calls, the detection of one stored
// image as a run does it (so the request forms are checked on the product's own path),
// and a few kit arrangements
// that no screen shows on its own yet, so their layout and keys can be checked in a
// real browser.

import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { buildDetectionContext } from '../detection/context';
import { detectImage } from '../detection/detectImage';
import { createDetectionIO } from '../detection/io';
import { decodePng, mountDisplayProbe } from '../images/display/displayProbe.testkit';
import { keysApi } from '../providers/keysApi';
import { DropdownMenu } from '../ground/kit/DropdownMenu';
import { Modal } from '../ground/kit/Modal';
import { useAppStore } from './store';

// The trigger opens its menu and, over it, two dialogs: the menu stays open behind them.
function StackedModals() {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <DropdownMenu
        items={[{ label: 'Elemento detrás' }]}
        trigger={(toggle) => (
          <button
            type="button"
            className="btn"
            id="behind-trigger"
            onClick={() => {
              toggle();
              setOuter(true);
              setInner(true);
            }}
          >
            Menú detrás
          </button>
        )}
      />
      {outer && (
        <Modal title="Diálogo de fondo" onClose={() => setOuter(false)}>
          Fondo
        </Modal>
      )}
      {outer && inner && (
        <Modal title="Confirmación encima" onClose={() => setInner(false)}>
          Encima
        </Modal>
      )}
    </>
  );
}

function BottomMenu({ bottom }: { bottom: number }) {
  return (
    <div style={{ position: 'fixed', left: 300, bottom }}>
      <DropdownMenu
        items={[{ label: 'Uno' }, { label: 'Dos' }, 'sep', { label: 'Tres' }]}
        trigger={(toggle) => (
          <button type="button" className="btn" id="bottom-trigger" onClick={toggle}>
            Abrir
          </button>
        )}
      />
    </div>
  );
}

const FIXTURES = {
  stackedModals: () => <StackedModals />,
  bottomMenu: () => <BottomMenu bottom={12} />,
};

export function installTestHooks(): void {
  const w = window as unknown as Record<string, unknown>;
  w.__viretaStore = useAppStore;
  w.__viretaKeys = keysApi;
  w.__viretaDetection = { buildDetectionContext, createDetectionIO, detectImage };
  w.__viretaDisplayProbe = { mount: mountDisplayProbe, decodePng };
  w.__viretaMountFixture = (name: keyof typeof FIXTURES) => {
    const host = document.createElement('div');
    host.id = 'e2e-fixture';
    document.body.appendChild(host);
    createRoot(host).render(FIXTURES[name]());
  };
}
