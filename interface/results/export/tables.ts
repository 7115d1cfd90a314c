// The tables the CSV, the workbook and the PDF share, so the three files agree on every number.

import { computeMorphometry, describeValues, type Morphometry, type MorphometryImageRow } from '../../images/measure';
import type { Analysis, AnalysisImage, DetectionMode, Label, ModelPrice, Project } from '../../projects/types';
import { getProvider } from '../../providers/catalog';
import { costUsd, lookupPrice } from '../../providers/prices';
import { formatDuration } from '../../ground/format';
import { metaValue, projectMetaFields } from '../stats/meta';
import { NO_LABEL_ID } from '../summary/labels';
import type { AnalysisSummary } from '../summary/summary';
import { type Cell, type Row, type Table, blanks, fieldCell, round1, round3, roundUsd } from './cells';

export interface ReportOptions {
  /** The user's price overrides by model id. */
  prices: Readonly<Record<string, ModelPrice>>;
  /** The export time; each export reads the clock once. */
  now: number;
}

export const DETECTION_MODE_TEXT: Record<DetectionMode, string> = {
  cloud: 'IA en la nube',
  hybrid: 'Híbrido: Cellpose detecta, la IA clasifica',
  local: 'Local: solo Cellpose',
};

// The year is part of every exported date: a report is read long after the year it was made.
const reportDateTime = new Intl.DateTimeFormat('es-AR', {
  day: '2-digit',
  month: 'short',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

export function formatReportDateTime(t: number): string {
  return reportDateTime.format(t);
}

export type PriceSource = 'stored' | 'lookup' | 'none';

export function effectivePrice(
  summary: Pick<AnalysisSummary, 'analysis' | 'trace'>,
  prices: Readonly<Record<string, ModelPrice>>,
): { price: ModelPrice | undefined; source: PriceSource } {
  if (summary.analysis.price) return { price: summary.analysis.price, source: 'stored' };
  const price = lookupPrice(summary.trace.model ?? summary.analysis.model, prices);
  return { price, source: price ? 'lookup' : 'none' };
}

export interface MetaColumns {
  header: string[];
  cells: (image: AnalysisImage) => Cell[];
  blanks: Cell[];
}

export function metaColumns(summary: Pick<AnalysisSummary, 'rows'>, project: Pick<Project, 'metaFields'> | null): MetaColumns {
  const images = summary.rows.map((r) => r.image);
  const fields = projectMetaFields(project).filter((f) => images.some((image) => metaValue(image, f) !== ''));
  const well = images.some((image) => !!image.well);
  const header = [...(well ? ['Pocillo'] : []), ...fields];
  return {
    header,
    cells: (image) => [...(well ? [image.well ?? ''] : []), ...fields.map((f) => fieldCell(metaValue(image, f)))],
    blanks: blanks(header.length),
  };
}

/**
 * The images with each detection whose label is not listed moved to "Sin etiqueta", as the
 * counts have it, so the sizes cover every cell counted. Only the images concerned are copied.
 */
function unlistedAsNoLabel(images: readonly AnalysisImage[], labels: readonly Label[]): readonly AnalysisImage[] {
  const ids = new Set(labels.map((l) => l.id));
  if (!ids.has(NO_LABEL_ID)) return images;
  return images.map((image) =>
    image.detections.every((d) => ids.has(d.labelId))
      ? image
      : { ...image, detections: image.detections.map((d) => (ids.has(d.labelId) ? d : { ...d, labelId: NO_LABEL_ID })) },
  );
}

/** The sizes of the summary's images, or null when no done image is calibrated. */
export function reportMorphometry(summary: Pick<AnalysisSummary, 'analysis' | 'labels'>, project: Project | null): Morphometry | null {
  if (!project) return null;
  const images = unlistedAsNoLabel(summary.analysis.images, summary.labels);
  const morphometry = computeMorphometry(images, summary.labels, project);
  return morphometry.calibrated > 0 ? morphometry : null;
}

export function perImageTable(summary: AnalysisSummary, project: Project | null): Table {
  const meta = metaColumns(summary, project);
  const morphometry = reportMorphometry(summary, project);
  const sizes = new Map<string, MorphometryImageRow>(morphometry?.images.map((r) => [r.image.id, r]) ?? []);
  const header: Row = ['Imagen', ...meta.header, ...summary.labels.map((l) => l.name), 'Total'];
  if (morphometry) header.push('µm/px', 'Densidad (cél/mm²)', 'Diámetro medio (µm)');
  const rows: Table = [header];
  // The footer's size figures describe the column above them: one value per calibrated image shown.
  const densities: number[] = [];
  const diameters: number[] = [];
  for (const row of summary.rows) {
    const cells: Row = [row.image.name, ...meta.cells(row.image), ...summary.labels.map((l) => row.counts[l.id] ?? 0), row.total];
    if (morphometry) {
      const size = sizes.get(row.image.id);
      cells.push(round3(size?.um), round1(size?.densityTotal), round1(size?.meanDiameterUm));
      if (size && Number.isFinite(size.densityTotal)) densities.push(size.densityTotal);
      if (size && Number.isFinite(size.meanDiameterUm)) diameters.push(size.meanDiameterUm);
    }
    rows.push(cells);
  }
  const density = describeValues(densities);
  const diameter = describeValues(diameters);
  const byLabel = summary.byLabel;
  rows.push(['Total', ...meta.blanks, ...byLabel.map((l) => l.total), summary.total, ...(morphometry ? blanks(3) : [])]);
  rows.push([
    'Promedio',
    ...meta.blanks,
    ...byLabel.map((l) => round1(l.mean)),
    round1(summary.totalMean),
    ...(morphometry ? [null, round1(density.mean), round1(diameter.mean)] : []),
  ]);
  rows.push([
    'Desvío',
    ...meta.blanks,
    ...byLabel.map((l) => round1(l.sd)),
    round1(summary.totalSd),
    ...(morphometry ? [null, round1(density.sd), round1(diameter.sd)] : []),
  ]);
  return rows;
}

export function summaryTable(summary: AnalysisSummary): Table {
  const rates = new Map(summary.quality.byLabel.map((q) => [q.label.id, q.rate]));
  const rows: Table = [['Etiqueta', 'Células', '% del total', 'Promedio por imagen', 'Desvío', '% corregidas a mano']];
  for (const l of summary.byLabel) {
    rows.push([l.label.name, l.total, round1(l.pct * 100), round1(l.mean), round1(l.sd), round1((rates.get(l.label.id) ?? NaN) * 100)]);
  }
  rows.push([
    'Total',
    summary.total,
    summary.total > 0 ? 100 : 0,
    round1(summary.totalMean),
    round1(summary.totalSd),
    round1(summary.quality.rate * 100),
  ]);
  return rows;
}

function parsePrompt(snapshot: string | undefined): { about?: unknown; rules?: unknown } | null {
  if (!snapshot) return null;
  try {
    const value: unknown = JSON.parse(snapshot);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as { about?: unknown; rules?: unknown }) : null;
  } catch {
    return null;
  }
}

export function runSettingsRows(analysis: Analysis): [string, Cell][] {
  const mode = analysis.mode ?? 'cloud';
  const rows: [string, Cell][] = [['Modo de detección', DETECTION_MODE_TEXT[mode] ?? mode]];
  if (analysis.modelsUsed && analysis.modelsUsed.length > 0) rows.push(['Modelos que respondieron', analysis.modelsUsed.join(', ')]);
  const config = analysis.runConfig;
  if (config) {
    if (mode !== 'local') {
      const t = config.tiling;
      rows.push([
        'Mosaicos',
        t.mode === 'off' ? 'No' : `${t.mode === 'auto' ? 'Automático' : 'Siempre'}, ${t.tileSize} px, superposición ${Math.round(t.overlap * 100)} %`,
      ]);
      rows.push(['Ajustes de imagen enviados a la IA', config.display ? 'Sí (brillo, contraste o canales aplicados)' : 'No (imagen original)']);
    }
    if (config.local && mode !== 'cloud') {
      const l = config.local;
      const version = l.verified ? ` (versión ${l.verified})` : '';
      rows.push(['Cellpose', `${l.model}${version}, diámetro ${l.diameter === 0 ? 'automático' : l.diameter}`]);
    }
    if (typeof config.temperature === 'number') rows.push(['Temperatura', config.temperature]);
  }
  const prompt = mode === 'local' ? null : parsePrompt(analysis.promptSnapshot);
  if (prompt && (typeof prompt.about === 'string' || typeof prompt.rules === 'string')) {
    const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : '-');
    rows.push(['Prompt: de qué se trata', text(prompt.about)], ['Prompt: lógica y reglas', text(prompt.rules)]);
  }
  return rows;
}

export function traceTable(project: Pick<Project, 'name'>, summary: AnalysisSummary, options: ReportOptions): Table {
  const { analysis, trace } = summary;
  const usage = trace.usage ?? { calls: 0, inputTokens: 0, outputTokens: 0 };
  const { price } = effectivePrice(summary, options.prices);
  // The runner keeps what was really spent call by call; a price changed since must not re-price it.
  const cost = analysis.spentUsd ?? costUsd(usage, price);
  const rows: Table = [
    ['Proyecto', project.name],
    ['Análisis', analysis.name],
    ['Proveedor', (trace.provider && getProvider(trace.provider)?.name) || '-'],
    ['Modelo', trace.model || '-'],
    ['Versión del prompt', trace.promptVersionName || '-'],
    ['Ejemplos de entrenamiento', trace.exampleCount ?? '-'],
    ...runSettingsRows(analysis),
    ['Fecha', trace.startedAt ? formatReportDateTime(trace.startedAt) : '-'],
    ['Duración', trace.durationMs && trace.durationMs > 0 ? formatDuration(trace.durationMs) : '-'],
    ['Llamadas al modelo', usage.calls],
    ['Tokens de entrada', usage.inputTokens],
    ['Tokens de salida', usage.outputTokens],
    ['Costo estimado (USD)', cost !== undefined ? (roundUsd(cost) ?? '-') : 'Precio desconocido'],
  ];
  if (typeof analysis.costCapUsd === 'number') rows.push(['Tope de gasto (USD)', analysis.costCapUsd]);
  rows.push(
    ['Imágenes analizadas', summary.doneCount],
    ['Imágenes con error', summary.errorCount],
    ['Imágenes con avisos', summary.issueCount],
    ['Exportado', formatReportDateTime(options.now)],
  );
  return rows;
}
