// The scale bar's length: a round number of micrometres close to 120 screen pixels.

const LOCALE = 'es-AR';
const TARGET_PX = 120;
const MIN_SHARE = 0.66;

export interface ScaleBarSpec {
  /** Length in micrometres. */
  lengthUm: number;
  /** Width on screen in pixels. */
  widthPx: number;
  label: string;
}

// Powers of ten below 1 are not exact in binary: 0.1 × 5 must read as 0.5.
const tidy = (v: number) => Number(v.toPrecision(12));

function formatLength(um: number): string {
  if (um >= 1000) return `${(um / 1000).toLocaleString(LOCALE, { maximumFractionDigits: 6 })} mm`;
  if (um >= 1) return `${um.toLocaleString(LOCALE, { maximumFractionDigits: 6 })} µm`;
  return `${um.toLocaleString(LOCALE, { maximumSignificantDigits: 2 })} µm`;
}

/** The bar for `pixelSizeUm` micrometres per picture pixel at `scale` screen pixels per picture pixel; null when either is unusable. */
export function scaleBarFor(pixelSizeUm: number, scale: number): ScaleBarSpec | null {
  if (!(pixelSizeUm > 0 && scale > 0) || !Number.isFinite(pixelSizeUm) || !Number.isFinite(scale)) return null;
  const umPerScreenPx = pixelSizeUm / scale;
  const target = TARGET_PX * umPerScreenPx;
  const n = tidy(10 ** Math.floor(Math.log10(target)));
  const lengthUm = [n, 2 * n, 5 * n].map(tidy).find((c) => c >= MIN_SHARE * target) ?? tidy(10 * n);
  return { lengthUm, widthPx: lengthUm / umPerScreenPx, label: formatLength(lengthUm) };
}
