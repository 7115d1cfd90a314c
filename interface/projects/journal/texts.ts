// The small texts the journal, the notes file and the documents share: how a project's
// AI, its detection mode, a date, a calibration and a document are written.

import { getProvider, modelDisplayName } from '../../providers/catalog';
import type { DetectionMode, ProjectDocument } from '../types';

const LOCALE = 'es-AR';

export const DETECTION_MODE_NAMES: Readonly<Record<DetectionMode, string>> = {
  cloud: 'IA en la nube',
  hybrid: 'híbrido (Cellpose detecta, la IA clasifica)',
  local: 'local (solo Cellpose)',
};

export function detectionModeText(mode: DetectionMode | undefined): string {
  return DETECTION_MODE_NAMES[mode ?? 'cloud'] ?? DETECTION_MODE_NAMES.cloud;
}

/** The model's display name, else the provider's catalogue name, else the provider id. */
export function projectAiText(p: { provider?: string; model?: string }): string {
  if (p.model) return modelDisplayName(p.model);
  if (!p.provider) return '';
  return getProvider(p.provider)?.name ?? p.provider;
}

// Options stated in full: ICU versions differ between Node, Chromium and WebKitGTK.
const JOURNAL_TIME = new Intl.DateTimeFormat(LOCALE, {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});
const SHORT_DATE = new Intl.DateTimeFormat(LOCALE, { day: '2-digit', month: '2-digit', year: 'numeric' });

export function formatJournalTime(t: number): string {
  return JOURNAL_TIME.format(t);
}

export function formatShortDate(t: number): string {
  return SHORT_DATE.format(t);
}

const TWO_DECIMALS = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** Written as the script writes numbers ("0.325 µm/píxel"): a reader or a model takes every decimal as it was stored. */
export function formatCalibration(umPerPixel: number): string {
  return `${umPerPixel} µm/píxel`;
}

/** Two decimals with a decimal comma, or "–" for a value that is not a number. */
export function formatTwoDecimals(x: number): string {
  return Number.isFinite(x) ? TWO_DECIMALS.format(x) : '–';
}

/** A table cell: "|" escaped, line breaks with the blanks around them turned into one blank. */
export function markdownCell(text: string): string {
  return text.replace(/\|/g, '\\|').replace(/\s*[\r\n]+\s*/g, ' ');
}

const INITIAL = /^(?:\p{Lu}\.?(?:-?\p{Lu}\.?)?|\p{Lu}{1,3})$/u;

/**
 * The surname of an author written as the prompts ask ("Apellido Inicial") or as
 * "Apellido, Nombre": the part before a comma, else every word that is not an
 * initial, so compound surnames and particles stay whole ("García López M",
 * "van der Berg J"). An author of initials only is given whole.
 */
export function authorSurname(author: string): string {
  const text = author.trim();
  const comma = text.indexOf(',');
  if (comma >= 0) return text.slice(0, comma).trim();
  const words = text.split(/\s+/).filter(Boolean);
  const kept = words.filter((w) => !INITIAL.test(w));
  return kept.length > 0 ? kept.join(' ') : text;
}

/** The file name without a final ".pdf" in any case. */
export function documentBaseName(name: string): string {
  return name.replace(/\.pdf$/i, '');
}

function withStop(text: string): string {
  return /[.!?]$/.test(text) ? text : `${text}.`;
}

/** The reference of a document for the notes file and the journal. */
export function documentCitation(doc: Pick<ProjectDocument, 'name' | 'extraction'>): string {
  const ex = doc.extraction;
  const authors = (ex?.authors ?? []).map((a) => a.trim()).filter(Boolean);
  const parts: string[] = [];
  const who = authors.length > 2 ? `${authorSurname(authors[0])} et al.` : authors.join(' y ');
  const year = ex?.year !== undefined ? `(${ex.year})` : '';
  const head = [who, year].filter(Boolean).join(' ');
  if (head) parts.push(withStop(head));
  parts.push(withStop(ex?.title?.trim() || documentBaseName(doc.name)));
  if (ex?.journal?.trim()) parts.push(ex.journal.trim());
  if (ex?.doi?.trim()) parts.push(`doi:${ex.doi.trim()}`);
  return parts.join(' ');
}
