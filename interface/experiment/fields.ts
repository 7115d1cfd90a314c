// The project's list of per-image data fields: adding, renaming, moving and removing.
// Every change starts from the list in effect, so the first one writes the defaults.

import { stampAudit, type AuditInput } from '../analysis/records';
import type { AnalysisImage, Project } from '../projects/types';
import { metaValue, projectMetaFields } from '../results/stats/meta';
import type { AppState } from '../ground/store/types';
import { metaAuditText, withMetaValue } from './metaEdits';
import { sameField } from './nameFields';

type Get = () => Pick<AppState, 'project' | 'updateProject' | 'toast' | 'currentUserLabel'>;

export const fieldTaken = (name: string) => `Ya existe un campo «${name}»`;

export function renameRefusal(old: string, lockedNames: readonly string[]): string {
  const who = lockedNames.length === 1 ? `el análisis bloqueado «${lockedNames[0]}» tiene` : `${lockedNames.length} análisis bloqueados tienen`;
  return `No se puede renombrar «${old}»: ${who} datos en ese campo y no se pueden modificar. Podés agregar un campo nuevo para los análisis abiertos.`;
}

const hasOwn = (o: object | undefined, key: string) => !!o && Object.prototype.hasOwnProperty.call(o, key);

/** Appends a field; false (with a toast) when a field of that name exists. */
export function addField(get: Get, name: string): boolean {
  const project = get().project;
  const trimmed = name.trim();
  if (!project || !trimmed) return false;
  const fields = projectMetaFields(project);
  if (fields.some((f) => sameField(f, trimmed))) {
    get().toast(fieldTaken(trimmed), 'error');
    return false;
  }
  get().updateProject((p) => ({ ...p, metaFields: [...projectMetaFields(p), trimmed] }));
  return true;
}

/** Appends the given new fields, leaving out any a field already has, letter case aside. */
export function appendFields(project: Project, names: readonly string[]): Project {
  const fields = [...projectMetaFields(project)];
  for (const name of names) {
    const trimmed = name.trim();
    if (trimmed && !fields.some((f) => sameField(f, trimmed))) fields.push(trimmed);
  }
  return fields.length === projectMetaFields(project).length ? project : { ...project, metaFields: fields };
}

function moveKey(image: AnalysisImage, from: string, to: string): AnalysisImage {
  if (!hasOwn(image.meta, from)) return image;
  const value = metaValue(image, from);
  const meta = withMetaValue(withMetaValue(image.meta, from, ''), to, value);
  return { ...image, meta };
}

export function renameField(get: Get, old: string, name: string): boolean {
  const project = get().project;
  const trimmed = name.trim();
  if (!project || !trimmed || trimmed === old) return false;
  const fields = projectMetaFields(project);
  if (fields.some((f) => f !== old && sameField(f, trimmed))) {
    get().toast(fieldTaken(trimmed), 'error');
    return false;
  }
  const locked = project.analyses.filter((a) => a.locked && a.images.some((i) => metaValue(i, old) !== ''));
  if (locked.length > 0) {
    get().toast(
      renameRefusal(
        old,
        locked.map((a) => a.name),
      ),
      'error',
    );
    return false;
  }
  get().updateProject((p) => ({
    ...p,
    metaFields: projectMetaFields(p).map((f) => (f === old ? trimmed : f)),
    analyses: p.analyses.map((a) => (a.locked ? a : { ...a, images: a.images.map((i) => moveKey(i, old, trimmed)) })),
  }));
  return true;
}

export function moveField(get: Get, field: string, by: -1 | 1): void {
  const project = get().project;
  if (!project) return;
  const fields = [...projectMetaFields(project)];
  const i = fields.indexOf(field);
  const j = i + by;
  if (i < 0 || j < 0 || j >= fields.length) return;
  [fields[i], fields[j]] = [fields[j], fields[i]];
  get().updateProject((p) => ({ ...p, metaFields: fields }));
}

/**
 * Removes the field from the list and its values from every analysis that is not locked.
 * Each value removed is audited in its analysis, as any other change of the data is.
 */
export function removeField(get: Get, field: string): void {
  const project = get().project;
  if (!project) return;
  const user = get().currentUserLabel();
  const now = Date.now();
  get().updateProject((p) => ({
    ...p,
    metaFields: projectMetaFields(p).filter((f) => f !== field),
    analyses: p.analyses.map((a) => {
      if (a.locked) return a;
      const audit: AuditInput[] = [];
      const images = a.images.map((image) => {
        if (!hasOwn(image.meta, field)) return image;
        const old = metaValue(image, field);
        if (old) audit.push({ action: 'meta', imageId: image.id, from: metaAuditText(field, old), to: metaAuditText(field, '') });
        const meta = withMetaValue(image.meta, field, '');
        const next: AnalysisImage = { ...image, meta };
        if (Object.keys(meta).length === 0) delete next.meta;
        return next;
      });
      if (images.every((image, i) => image === a.images[i])) return a;
      return audit.length > 0 ? { ...a, images, audit: [...(a.audit ?? []), ...stampAudit(audit, user, now)] } : { ...a, images };
    }),
  }));
}
