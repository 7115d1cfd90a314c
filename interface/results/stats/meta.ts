// Per-image experimental data: the fields, their values and the natural order of values.

import type { AnalysisImage, Project } from '../../projects/types';

export const DEFAULT_META_FIELDS: readonly string[] = ['Condición', 'Réplica', 'Tiempo'];

export function projectMetaFields(project: Pick<Project, 'metaFields'> | null | undefined): readonly string[] {
  const fields = project?.metaFields;
  return fields && fields.length > 0 ? fields : DEFAULT_META_FIELDS;
}

export function metaValue(image: Pick<AnalysisImage, 'meta'>, field: string): string {
  const meta = image.meta;
  // Field names are typed by the user, so "constructor" or "__proto__" must not reach the prototype.
  if (!meta || !Object.prototype.hasOwnProperty.call(meta, field)) return '';
  const value: unknown = meta[field];
  return typeof value === 'string' ? value.trim() : '';
}

const REPLICATE_FIRST = /^r[eé]plica/i;
const REPLICATE_OTHERS = [/replicate/i, /^rep\b/i, /^n$/i];

export function findReplicateField(fields: readonly string[]): string | null {
  const first = fields.find((f) => REPLICATE_FIRST.test(f.trim()));
  if (first !== undefined) return first;
  const other = fields.find((f) => REPLICATE_OTHERS.some((re) => re.test(f.trim())));
  return other ?? null;
}

const collator = new Intl.Collator('es', { numeric: true, sensitivity: 'base' });

export function compareNatural(a: string, b: string): number {
  return collator.compare(a, b);
}

export function distinctMetaValues(images: readonly Pick<AnalysisImage, 'meta'>[], field: string): string[] {
  const seen = new Set<string>();
  for (const image of images) {
    const v = metaValue(image, field);
    if (v !== '') seen.add(v);
  }
  return [...seen].sort(compareNatural);
}
