// How a stored PDF is shown. Chromium's viewer shows a PDF from an object address in a
// frame and opens it at "#page=N". WebKitGTK's built-in viewer shows the file but opens
// it at its first page whatever the address asks, so in the window the pages are
// drawn in the page itself, where a page request can scroll to its page.

import { TRANSPORT } from '../../ground/channel';

export type PdfDisplay = 'frame' | 'pages';

let forced: PdfDisplay | null = null;

/** Test builds may ask for one way to check both in the same browser. */
export function forcePdfDisplay(display: PdfDisplay | null): void {
  forced = display;
}

export function pdfDisplay(): PdfDisplay {
  return forced ?? (TRANSPORT === 'window' ? 'pages' : 'frame');
}
