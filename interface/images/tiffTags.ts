// Reading TIFF tags: values, texts, channel names and the physical size of a pixel.
// Pages are utif2's directories: each tag under "t" and its number, as a list of entries.

export type TiffPage = Record<string, unknown>;

/** Screen and print densities: a resolution of one of these says nothing about the specimen. */
export const COMMON_DPI = [72, 96, 150, 200, 240, 300, 600, 1200];

export const LENGTH_UNITS_UM: Readonly<Record<string, number>> = {
  nm: 0.001,
  µm: 1,
  um: 1,
  micron: 1,
  microns: 1,
  micrometer: 1,
  micrómetro: 1,
  mm: 1000,
  cm: 10000,
  m: 1000000,
};

/** A tag's first entry as a number; a rational is numerator over denominator (0 counts as 1). */
export function tagNumber(page: TiffPage, tag: number): number | undefined {
  const value = page[`t${tag}`];
  if (!Array.isArray(value) && !ArrayBuffer.isView(value)) return undefined;
  const first: unknown = (value as ArrayLike<unknown>)[0];
  if (typeof first === 'number') return first;
  if (Array.isArray(first) && typeof first[0] === 'number' && typeof first[1] === 'number') {
    return first[0] / (first[1] === 0 ? 1 : first[1]);
  }
  return undefined;
}

/** A text tag; utif2 hands over non-ASCII texts as bytes, read here as UTF-8. */
export function tagText(page: TiffPage, tag: number): string {
  const value = page[`t${tag}`];
  if (value instanceof Uint8Array) return new TextDecoder().decode(value);
  if (Array.isArray(value) && typeof value[0] === 'string') return value[0];
  return '';
}

export function unitToMicrometres(text: string): number | undefined {
  const unit = text
    .trim()
    .toLowerCase()
    .split('\\u00b5')
    .join('µ')
    .replace(/\u03bc/g, 'µ');
  return Object.hasOwn(LENGTH_UNITS_UM, unit) ? LENGTH_UNITS_UM[unit] : undefined;
}

function attribute(text: string, name: string): string | undefined {
  return new RegExp(`\\b${name}\\s*=\\s*["']([^"']*)["']`).exec(text)?.[1];
}

function fromOme(description: string): number | undefined {
  const raw = attribute(description, 'PhysicalSizeX');
  if (raw === undefined || raw.trim() === '') return undefined;
  const value = Number(raw);
  const unit = attribute(description, 'PhysicalSizeXUnit');
  const result = value * ((unit !== undefined ? unitToMicrometres(unit) : undefined) ?? 1);
  return Number.isFinite(result) && result > 0 ? result : undefined;
}

function fromImageJ(description: string, xResolution: number): number | undefined {
  if (!description.startsWith('ImageJ=') && !/^unit=/m.test(description)) return undefined;
  const unit = /^unit=(.*)$/m.exec(description)?.[1];
  const factor = unit === undefined ? undefined : unitToMicrometres(unit);
  return factor !== undefined && xResolution > 0 ? factor / xResolution : undefined;
}

function fromResolution(page: TiffPage, xResolution: number): number | undefined {
  if (!(xResolution > 0)) return undefined;
  const unit = tagNumber(page, 296) ?? 2;
  if (unit === 3) return 10000 / xResolution;
  if (unit !== 2 || COMMON_DPI.some((dpi) => Math.abs(xResolution - dpi) <= 0.5)) return undefined;
  return 25400 / xResolution;
}

/** Micrometres per pixel from OME-XML, then an ImageJ description, then the resolution tags. */
export function pixelSizeFromTiff(page: TiffPage): number | undefined {
  const description = tagText(page, 270);
  const xResolution = tagNumber(page, 282) ?? 0;
  return fromOme(description) ?? fromImageJ(description, xResolution) ?? fromResolution(page, xResolution);
}

const NAME_ATTRIBUTE = /\bName\s*=\s*"([^"]*)"/y;
const CHANNEL_ELEMENT = /<(?:[\w-]+:)?Channel\b/g;

/**
 * The `Name` of every OME `Channel` element, in document order: the first `Name="…"` of an
 * element before its first `>`. Each search moves forward only, so a description of many
 * unclosed elements is read in one pass (a single regular expression goes back to each).
 */
function omeChannelNames(text: string): string[] {
  const names: string[] = [];
  let gt = -2;
  let name: { at: number; value: string; end: number } | null | undefined;
  let searched = 0;
  const nextGt = (from: number) => {
    if (gt === -2 || (gt !== -1 && gt < from)) gt = text.indexOf('>', from);
    return gt === -1 ? Infinity : gt;
  };
  const nextName = (from: number) => {
    if (name === null || (name !== undefined && name.at >= from)) return name;
    for (let k = text.indexOf('Name', Math.max(from, searched)); k !== -1; k = text.indexOf('Name', k + 1)) {
      searched = k + 1;
      NAME_ATTRIBUTE.lastIndex = k;
      const m = NAME_ATTRIBUTE.exec(text);
      if (m) return (name = { at: k, value: m[1], end: k + m[0].length });
    }
    return (name = null);
  };
  CHANNEL_ELEMENT.lastIndex = 0;
  for (let m = CHANNEL_ELEMENT.exec(text); m; m = CHANNEL_ELEMENT.exec(text)) {
    const after = m.index + m[0].length;
    const found = nextName(after);
    if (found && found.at < nextGt(after)) {
      names.push(found.value);
      CHANNEL_ELEMENT.lastIndex = found.end;
    } else {
      CHANNEL_ELEMENT.lastIndex = m.index + 1;
    }
  }
  return names;
}

/** Up to three names: OME Channel names of the first page, else the kept pages' PageName. */
export function tiffChannelNames(pages: TiffPage[]): string[] | undefined {
  if (pages.length === 0) return undefined;
  const description = tagText(pages[0], 270);
  const ome = omeChannelNames(description);
  if (ome.length > 0) return ome.slice(0, 3);
  const names = pages.map((page) => tagText(page, 285).trim()).filter((name) => name !== '');
  return names.length > 0 ? names.slice(0, 3) : undefined;
}
