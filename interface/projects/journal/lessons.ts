// What the hand corrections of past analyses teach, as sentences for people and for the
// AI prompts of the reference documents.

import { formatInt, formatPercent } from '../../ground/format';
import { getContext } from '../record';
import type { Label, Project } from '../types';
import { countCompleteReferences, referenceFigures } from './counts';
import { formatTwoDecimals } from './texts';

function bump(map: Map<string, number>, key: string): void {
  map.set(key, (map.get(key) ?? 0) + 1);
}

/** The three largest counts; ties keep the order in which they were first met. */
function topThree(map: Map<string, number>): [string, number][] {
  return [...map.entries()].sort((x, y) => y[1] - x[1]).slice(0, 3);
}

export function correctionLessons(project: Project): string[] {
  const names = new Map(project.labels.map((l) => [l.id, l.name]));
  const name = (id: string) => names.get(id) ?? 'etiqueta borrada';
  let aiTotal = 0;
  let deletedTotal = 0;
  let addedTotal = 0;
  const deleted = new Map<string, number>();
  const relabelled = new Map<string, number>();
  const added = new Map<string, number>();
  const pairs = new Map<string, [string, string]>();
  for (const analysis of project.analyses) {
    for (const image of analysis.images) {
      if (image.status !== 'done') continue;
      for (const d of image.detections) {
        if (d.source === 'ai') {
          aiTotal += 1;
          if (d.deleted) {
            deletedTotal += 1;
            bump(deleted, d.aiLabelId ?? d.labelId);
          } else if (d.aiLabelId !== undefined && d.aiLabelId !== d.labelId) {
            const key = JSON.stringify([d.aiLabelId, d.labelId]);
            pairs.set(key, [d.aiLabelId, d.labelId]);
            bump(relabelled, key);
          }
        } else if (!d.deleted) {
          addedTotal += 1;
          bump(added, d.labelId);
        }
      }
    }
  }
  const labelsList = (map: Map<string, number>) =>
    topThree(map)
      .map(([id, n]) => `«${name(id)}» (${formatInt(n)})`)
      .join(', ');

  const out: string[] = [];
  for (const [key, n] of topThree(relabelled)) {
    const [ai, final] = pairs.get(key)!;
    out.push(`La IA marcó como «${name(ai)}» ${formatInt(n)} ${n === 1 ? 'célula que era' : 'células que eran'} «${name(final)}».`);
  }
  if (deletedTotal > 0) {
    const head = deletedTotal === 1 ? 'Se borró 1 detección' : `Se borraron ${formatInt(deletedTotal)} detecciones`;
    out.push(
      `${head} de la IA por no ser células válidas (${formatPercent(deletedTotal / Math.max(1, aiTotal))} de lo que detectó); sobre todo ${labelsList(deleted)}.`,
    );
  }
  if (addedTotal > 0) {
    const head = addedTotal === 1 ? 'Se agregó a mano 1 célula' : `Se agregaron a mano ${formatInt(addedTotal)} células`;
    out.push(`${head} que la IA no vio; sobre todo ${labelsList(added)}.`);
  }
  for (const analysis of project.analyses) {
    if (countCompleteReferences(analysis) === 0) continue;
    const labels: readonly Label[] = analysis.labelsSnapshot?.length ? analysis.labelsSnapshot : project.labels;
    const report = referenceFigures(analysis, labels);
    const n = report.images;
    if (n === 0) continue;
    out.push(
      `En «${analysis.name}», contra el conteo a mano de ${n === 1 ? '1 imagen' : `${n} imágenes`}: encontró ${formatPercent(report.recall)} de las células, ${formatPercent(1 - report.precision)} de lo que marcó no eran células, F1 ${formatTwoDecimals(report.f1)}.`,
    );
  }
  return out;
}

/** The team's notes and the lessons of the corrections, for the documents' AI prompts. */
export function buildPromptContext(project: Project): string {
  const notes = getContext(project).notes.trim();
  const lessons = correctionLessons(project);
  const parts: string[] = [];
  if (notes) parts.push(`Notas del equipo sobre este proyecto:\n${notes}`);
  if (lessons.length > 0) {
    parts.push(`Lo que mostraron las correcciones de análisis anteriores:\n${lessons.map((l) => `- ${l}`).join('\n')}`);
  }
  return parts.join('\n\n');
}
