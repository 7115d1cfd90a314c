// Handles for the end-to-end tests and the benchmarks, present only in builds made with
// VITE_TEST_HOOKS=1: the store, the channel, the key functions the settings screen calls,
// the detection of one stored image as a run does it (so the request forms are checked on
// the product's own path), the steps that benchmarks time inside the page, and a few kit
// arrangements that no screen shows on its own yet, so their layout and keys can be
// checked in a real browser.

import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { buildDetectionContext } from '../detection/context';
import { detectImage } from '../detection/detectImage';
import { createDetectionIO } from '../detection/io';
import { nativePreparer } from '../detection/nativePrep';
import { cropGeometry, drawRegion, encodeJpeg, preparedSize, type PixelRect } from '../detection/imagePrep';
import { addDocuments, pdfSourcesFromPaths } from '../documents/documentFiles';
import { countPdfPages } from '../documents/pdfBytes';
import { docsApi } from '../documents/docsApi';
import { forcePdfDisplay } from '../documents/screen/pdfDisplay';
import { encodeHeader, invoke } from '../ground/channel';
import { decodePng, mountDisplayProbe } from '../images/display/displayProbe.testkit';
import { contextMarkdown } from '../projects/journal';
import type { DisplaySettings } from '../projects/types';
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
  // Native commands called exactly as the page's modules call them.
  w.__viretaChannel = { invoke, encodeHeader };
  w.__viretaJournal = { contextMarkdown };
  // Benchmarks time the whole addition of documents, as the screen runs it.
  w.__viretaDocuments = { addDocuments, pdfSourcesFromPaths, countPdfPages, docsApi };
  w.__viretaPdfDisplay = forcePdfDisplay;
  // The pixel equality table: the page's own preparation beside the native one.
  w.__viretaPixels = {
    cropGeometry,
    preparedSize,
    onPage: async (
      picture: CanvasImageSource,
      source: PixelRect,
      width: number,
      height: number,
      display: DisplaySettings | undefined,
      quality: number,
    ) => encodeJpeg(drawRegion(picture, source, width, height, display), quality),
    nativePreparer,
  };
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
