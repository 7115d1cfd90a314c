// The workbook's own sheets: detections, sizes, cost, audit, groups and accuracy.

import { formatFullDateTime } from '../../ground/format';
import { AUDIT_ACTION_LABELS } from '../../analysis/records';
import { type Morphometry, detectionSizeUm, effectivePixelSizeUm } from '../../images/measure';
import type { AuditAction, Label, Project } from '../../projects/types';
import { chooseTest, groupRows, pickGroupField } from '../stats/groups';
import { projectMetaFields } from '../stats/meta';
import { DEFAULT_ACCURACY_OPTIONS, referenceAccuracy } from '../summary/accuracy';
import { NO_LABEL_NAME } from '../summary/labels';
import type { AnalysisSummary } from '../summary/summary';
import { type Cell, type Row, type SheetCell, type SheetRow, type Table, blanks, fieldCell, round1, round2, round3, roundUsd } from './cells';
import { type ReportOptions, effectivePrice } from './tables';

export const DETECTION_HEADER = [
  'Imagen',
  'N.º',
  'Etiqueta',
  'Forma',
  'x (px)',
  'y (px)',
  'Ancho (px)',
  'Alto (px)',
  'Origen',
  'Etiqueta de la IA',
  'Confianza',
];
export const DETECTION_SIZE_HEADER = ['Ancho (µm)', 'Alto (µm)', 'Área (µm²)', 'Diámetro equiv. (µm)'];

/** Live detections of the done images: the rows of the "Detecciones" sheets. */
export function detectionCount(summary: Pick<AnalysisSummary, 'rows'>): number {
  let n = 0;
  for (const row of summary.rows) for (const d of row.image.detections) if (!d.deleted) n++;
  return n;
}

/** One row per live detection, image by image; `onImage` is told after each image. */
export function* detectionRows(
  summary: AnalysisSummary,
  project: Project | null,
  calibrated: boolean,
  labels: readonly Label[],
  onImage?: (done: number) => void,
): Generator<Row> {
  const names = new Map(summary.labels.map((l) => [l.id, l.name]));
  const anyName = new Map([...labels.map((l): [string, string] => [l.id, l.name]), ...names]);
  let done = 0;
  for (const { image } of summary.rows) {
    const um = calibrated ? effectivePixelSizeUm(image, project) : null;
    let n = 0;
    for (const d of image.detections) {
      if (d.deleted) continue;
      const relabelled = d.source === 'ai' && !!d.aiLabelId && d.aiLabelId !== d.labelId;
      const aiLabel = d.aiLabelId ? (anyName.get(d.aiLabelId) ?? NO_LABEL_NAME) : d.source === 'ai' ? (names.get(d.labelId) ?? NO_LABEL_NAME) : null;
      const row: Row = [
        image.name,
        ++n,
        names.get(d.labelId) ?? NO_LABEL_NAME,
        d.shape === 'ellipse' ? 'Elipse' : 'Rectángulo',
        Math.round(d.x * image.width),
        Math.round(d.y * image.height),
        Math.round(d.w * image.width),
        Math.round(d.h * image.height),
        d.source === 'ai' ? (relabelled ? 'IA (corregida)' : 'IA') : 'Manual',
        aiLabel,
        round3(d.confidence),
      ];
      if (calibrated) {
        if (um === null) row.push(...blanks(4));
        else {
          const size = detectionSizeUm(d, image, um);
          row.push(round3(size.width), round3(size.height), round3(size.area), round3(size.diameter));
        }
      }
      yield row;
    }
    onImage?.(++done);
  }
}

export function sizeTable(morphometry: Morphometry): Table {
  const rows: Table = [
    ['Etiqueta', 'n', 'Diámetro medio (µm)', 'Desvío (µm)', 'Área media (µm²)', 'Desvío (µm²)', 'Densidad media (cél/mm²)', 'Desvío (cél/mm²)'],
  ];
  for (const l of morphometry.byLabel) {
    rows.push([
      l.label.name,
      l.diameters.length,
      round1(l.diameter.mean),
      round1(l.diameter.sd),
      round1(l.area.mean),
      round1(l.area.sd),
      round1(l.density.mean),
      round1(l.density.sd),
    ]);
  }
  const { diameter, density } = morphometry;
  rows.push(['Total', diameter.n, round1(diameter.mean), round1(diameter.sd), null, null, round1(density.mean), round1(density.sd)]);
  rows.push([], ['Imágenes calibradas', morphometry.calibrated], ['Imágenes sin calibrar (excluidas)', morphometry.uncalibrated]);
  rows.push(['Diámetro equivalente: el de un círculo de igual área. Elipse: área = π/4 · ancho · alto.']);
  return rows;
}

export function costTable(summary: AnalysisSummary, options: ReportOptions): Table {
  const usage = summary.trace.usage ?? { calls: 0, inputTokens: 0, outputTokens: 0 };
  const { price, source } = effectivePrice(summary, options.prices);
  const input = price ? (usage.inputTokens * price.input) / 1_000_000 : null;
  const output = price ? (usage.outputTokens * price.output) / 1_000_000 : null;
  const total = summary.analysis.spentUsd ?? (input !== null && output !== null ? input + output : null);
  const rows: Table = [
    ['Concepto', 'Tokens', 'USD por millón', 'Costo (USD)'],
    ['Entrada', usage.inputTokens, price?.input ?? null, roundUsd(input)],
    ['Salida', usage.outputTokens, price?.output ?? null, roundUsd(output)],
    ['Total', usage.inputTokens + usage.outputTokens, null, roundUsd(total)],
    ['Por imagen analizada', null, null, total !== null && summary.doneCount > 0 ? roundUsd(total / summary.doneCount) : null],
    ['Llamadas al modelo', usage.calls],
  ];
  if (typeof summary.analysis.costCapUsd === 'number') rows.push(['Tope de gasto', null, null, summary.analysis.costCapUsd]);
  const note = {
    stored: 'Precio guardado al lanzar el análisis.',
    lookup: 'Precio actual del modelo (el análisis no guardó el suyo).',
    none: 'Precio desconocido: cargalo en Configuración → Precios de los modelos.',
  }[source];
  rows.push([], [note]);
  return rows;
}

/** The change log's texts, but for two the workbook has always written its own way. */
export const AUDIT_TEXT: Record<AuditAction, string> = { ...AUDIT_ACTION_LABELS, redo: 'Rehizo', hemocytometer: 'Cámara de Neubauer' };

/** Null when the analysis has neither audit entries nor a lock. */
export function auditTable(summary: AnalysisSummary): Table | null {
  const { analysis } = summary;
  const entries = analysis.audit ?? [];
  if (entries.length === 0 && !analysis.locked) return null;
  const names = new Map(analysis.images.map((i) => [i.id, i.name]));
  const rows: Table = [['Fecha y hora', 'Usuario', 'Acción', 'Imagen', 'Detección', 'Antes', 'Después']];
  // Array.prototype.sort is stable: entries of equal time keep their order.
  for (const e of [...entries].sort((a, b) => a.at - b.at)) {
    rows.push([
      formatFullDateTime(e.at),
      e.user,
      Object.hasOwn(AUDIT_TEXT, e.action) ? AUDIT_TEXT[e.action] : e.action,
      e.imageId ? (names.get(e.imageId) ?? e.imageId) : null,
      e.detectionId ?? null,
      e.from ?? null,
      e.to ?? null,
    ]);
  }
  if (analysis.locked && !entries.some((e) => e.action === 'lock')) {
    rows.push([formatFullDateTime(analysis.locked.at), analysis.locked.by, AUDIT_TEXT.lock, ...blanks(4)]);
  }
  return rows;
}

// The test's figures stay numbers; the formats show them as the results screen words them.
const STAT_FORMAT = {
  t: '"t = "0.000;"t = -"0.000',
  f: '"F = "0.000',
  df: '"gl = "General',
  // Three decimals would show a tiny p as "p = 0,000". Below 0.001 the value shown with two
  // decimals is always 0.00; a "1" after it reads "p < 0,001" with the decimal sign of the
  // reader's locale, as the other figures have it.
  p: '[<0.001]"p < "0.00"1";[<0.1]"p = "0.000;"p = "0.00',
};

/** The figure as a formatted number, or "{name} = –" when it is not one. */
function stat(name: string, value: number | null, format: string): SheetCell {
  return value !== null && Number.isFinite(value) ? { value, format } : `${name} = –`;
}

/** Null when no field of the project has two values among the done images. */
export function groupsTable(summary: AnalysisSummary, project: Project | null): SheetRow[] | null {
  const field = pickGroupField(summary.analysis, projectMetaFields(project));
  if (field === null) return null;
  const by = (metric: Parameters<typeof groupRows>[2]['metric']) =>
    groupRows(summary, project, { field, metric, unit: 'image', replicateField: null });
  const totals = by({ kind: 'total' }).groups;
  const perLabel = summary.labels.map((l) => new Map(by({ kind: 'label', labelId: l.id }).groups.map((g) => [g.key, g])));
  const rows: SheetRow[] = [
    [field, 'n (imágenes)', 'Total: media', 'Total: DE', 'Total: EEM', ...summary.labels.flatMap((l) => [`${l.name}: media`, `${l.name}: DE`])],
  ];
  for (const g of totals) {
    rows.push([
      fieldCell(g.key),
      g.n,
      round1(g.mean),
      round1(g.sd),
      round1(g.sem),
      ...perLabel.flatMap((groups) => [round1(groups.get(g.key)?.mean), round1(groups.get(g.key)?.sd)]),
    ]);
  }
  rows.push([]);
  const test = chooseTest(totals, 0);
  if (test.kind === 't') {
    const w = test.welch;
    rows.push([
      `t de Welch (total, ${totals[1].key} vs ${totals[0].key})`,
      null,
      stat('t', round3(w.t), STAT_FORMAT.t),
      stat('gl', round1(w.df), STAT_FORMAT.df),
      stat('p', w.p, STAT_FORMAT.p),
    ]);
  } else if (test.kind === 'anova') {
    const a = test.anova;
    // Two degrees of freedom share one cell as the screen writes them; a pair is no single number.
    rows.push(['ANOVA de un factor (total)', null, stat('F', round3(a.f), STAT_FORMAT.f), `gl = ${a.df1}, ${a.df2}`, stat('p', a.p, STAT_FORMAT.p)]);
  }
  rows.push(['Unidad experimental: imagen. Para promediar por réplica, usá la comparación por grupo en Resultados.']);
  return rows;
}

const percent = (fraction: number): Cell => round1(fraction * 100);

/** Null when no done image has a complete hand count. */
export function precisionTable(summary: AnalysisSummary): Table | null {
  const report = referenceAccuracy(summary.analysis, summary.labels, DEFAULT_ACCURACY_OPTIONS);
  if (report.images.length === 0) return null;
  const rows: Table = [
    ['Comparación', 'IA original contra conteo manual (IoU ≥ 0,3)'],
    ['Imágenes contadas a mano', report.images.length],
    ['Encontradas (VP)', report.tp],
    ['Se le pasaron (FN)', report.fn],
    ['Inventadas (FP)', report.fp],
    ['Precisión %', percent(report.precision)],
    ['Sensibilidad %', percent(report.recall)],
    ['F1 %', percent(report.f1)],
    ['Etiqueta correcta %', percent(report.labelAccuracy)],
    ['Error de conteo medio %', percent(report.meanAbsPctError)],
    [],
    ['Etiqueta', 'Manual', 'IA', 'Diferencia', 'Error %', 'EAM por imagen', 'Etiqueta igual %'],
  ];
  for (const l of report.perLabel) rows.push([l.label.name, l.manual, l.ai, l.error, percent(l.pctError), round2(l.mae), percent(l.agreement)]);
  rows.push([], ['Imagen', 'Manual', 'IA', 'Encontradas', 'Se le pasaron', 'Inventadas']);
  for (const i of report.images) rows.push([i.name, i.manual, i.ai, i.tp, i.fn, i.fp]);
  return rows;
}
