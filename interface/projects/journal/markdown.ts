// CONTEXTO.md: the whole state of a project as a Markdown document, written into the
// project folder after every save so that a person or an AI reading the folder knows
// what the project is and what happened to it.

import { DEFAULT_META_FIELDS } from '../../results/stats';
import { formatInt, formatPercent, pluralize } from '../../ground/format';
import { countExamples, getContext } from '../record';
import type { Analysis, Project } from '../types';
import { cachedSummary, countCompleteReferences, referenceFigures } from './counts';
import { correctionLessons } from './lessons';
import {
  detectionModeText,
  documentCitation,
  formatCalibration,
  formatJournalTime,
  formatShortDate,
  formatTwoDecimals,
  markdownCell,
  projectAiText,
} from './texts';

const EM_DASH = '—';

function stateLines(project: Project): string[] {
  const lines = ['## Estado actual', ''];
  const description = project.description.trim();
  if (description) lines.push(`- **Descripción:** ${description}`);
  lines.push(`- **Creado:** ${formatShortDate(project.createdAt)}`);
  lines.push(`- **IA:** ${projectAiText(project)} · ${detectionModeText(project.detectionMode)}`);
  lines.push(
    `- **Calibración:** ${typeof project.pixelSizeUm === 'number' ? formatCalibration(project.pixelSizeUm) : 'sin calibrar (los tamaños se informan en píxeles)'}`,
  );
  lines.push(`- **Datos por imagen:** ${(project.metaFields ?? DEFAULT_META_FIELDS).join(', ')}`);
  lines.push(
    `- **Entrenamiento:** ${pluralize(project.trainingImages.length, 'imagen', 'imágenes')}, ${pluralize(countExamples(project), 'célula', 'células')} de ejemplo`,
  );
  lines.push('');
  return lines;
}

function labelLines(project: Project): string[] {
  const lines = ['### Etiquetas', ''];
  if (project.labels.length === 0) return [...lines, '_Sin etiquetas._', ''];
  const examples = new Map<string, number>();
  for (const image of project.trainingImages) for (const m of image.marks) examples.set(m.labelId, (examples.get(m.labelId) ?? 0) + 1);
  lines.push('| Etiqueta | Criterio | Ejemplos |', '|---|---|---|');
  for (const label of project.labels) {
    const criterion = (label.description ?? '').trim() || EM_DASH;
    lines.push(`| ${markdownCell(label.name)} | ${markdownCell(criterion)} | ${examples.get(label.id) ?? 0} |`);
  }
  lines.push('');
  return lines;
}

function promptLines(project: Project): string[] {
  const { prompt } = project;
  const base = prompt.versions.find((v) => v.id === prompt.baseVersionId);
  const changed = !base || base.about !== prompt.about || base.rules !== prompt.rules;
  const heading = base ? ` (versión «${base.name}»${changed ? ', con cambios sin guardar' : ''})` : '';
  const lines = [
    `### Prompt vigente${heading}`,
    '',
    `**De qué se trata:** ${prompt.about.trim() || '_sin completar_'}`,
    '',
    '**Lógica y reglas:**',
    '',
    prompt.rules.trim() || '_sin completar_',
    '',
  ];
  if (prompt.versions.length > 0) {
    lines.push(`Versiones guardadas: ${prompt.versions.map((v) => `«${v.name}» (${formatShortDate(v.createdAt)})`).join(', ')}.`, '');
  }
  return lines;
}

function analysisRow(analysis: Analysis, project: Project): string {
  const summary = cachedSummary(analysis, project.labels);
  const name = analysis.name + (analysis.locked ? ' (bloqueado)' : '');
  const ai = analysis.provider ? projectAiText(analysis) : detectionModeText(analysis.mode);
  const rate = summary.quality.rate;
  let f1 = EM_DASH;
  if (countCompleteReferences(analysis) > 0) {
    const value = referenceFigures(analysis, summary.labels).f1;
    if (Number.isFinite(value)) f1 = formatTwoDecimals(value);
  }
  const cells = [
    markdownCell(name),
    formatShortDate(analysis.startedAt ?? analysis.createdAt),
    `${formatInt(summary.doneCount)}/${formatInt(summary.imageCount)}`,
    formatInt(summary.total),
    markdownCell(ai),
    analysis.promptVersionName ? markdownCell(analysis.promptVersionName) : EM_DASH,
    Number.isFinite(rate) ? formatPercent(rate) : EM_DASH,
    f1,
  ];
  return `| ${cells.join(' | ')} |`;
}

function analysisLines(project: Project): string[] {
  const lines = ['### Análisis', ''];
  const started = project.analyses.filter((a) => a.status !== 'draft');
  if (started.length === 0) return [...lines, '_Todavía no hay análisis._', ''];
  lines.push('| Análisis | Fecha | Imágenes | Células | IA | Prompt | Corregido a mano | F1 vs. referencia |', '|---|---|---|---|---|---|---|---|');
  for (const analysis of started) lines.push(analysisRow(analysis, project));
  lines.push('');
  return lines;
}

export function contextMarkdown(project: Project): string {
  const context = getContext(project);
  const lines: string[] = [
    `# ${project.name}`,
    '',
    `> Documento de contexto de Vireta. Se actualiza solo cada vez que se guarda el proyecto. Las notas del equipo se editan en la app (Contexto); el resto lo genera la app. Última actualización: ${formatJournalTime(project.updatedAt)}`,
    '',
    '## Notas del equipo',
    '',
    context.notes.trim() || '_Todavía no hay notas._',
    '',
    ...stateLines(project),
    ...labelLines(project),
    ...promptLines(project),
  ];
  const read = (project.documents ?? []).filter((d) => d.status === 'done');
  if (read.length > 0) {
    lines.push('### Bibliografía', '');
    for (const d of read) lines.push(`- ${documentCitation(d)}`);
    lines.push('');
  }
  for (const line of analysisLines(project)) lines.push(line);
  const lessons = correctionLessons(project);
  lines.push('## Lo que muestran las correcciones', '');
  if (lessons.length === 0) lines.push('_Todavía no hay correcciones ni conteos de referencia._');
  for (const lesson of lessons) lines.push(`- ${lesson}`);
  lines.push('');
  lines.push('## Bitácora', '');
  if (context.journal.length === 0) lines.push('_Sin entradas todavía._');
  for (let i = context.journal.length - 1; i >= 0; i--) {
    const e = context.journal[i];
    const who = e.by ? ` · ${e.by}` : '';
    lines.push(`- ${formatJournalTime(e.at)}${who} · ${e.note ? '**Nota:** ' : ''}${e.text.replace(/[\r\n]+/g, ' ')}`);
  }
  lines.push('');
  return lines.join('\n');
}
