// The choices, texts and chart geometry of the "Comparación por grupo" section, over the
// grouping and tests of the statistics module.

import type { Label, Project } from '../../projects/types';
import { pluralize } from '../../ground/format';
import { effectivePixelSizeUm } from '../summary/calibration';
import { NO_LABEL_ID } from '../summary/labels';
import { niceStep, type AnalysisSummary } from '../summary/summary';
import {
  type ExperimentalUnitKind,
  type GroupStats,
  type Grouping,
  type Metric,
  type TestChoice,
  type WelchResult,
  MISSING_GROUP,
  distinctMetaValues,
  findControlIndex,
  findReplicateField,
  formatP,
  metaValue,
  metricKey,
  metricTitle,
  metricUnit,
  projectMetaFields,
} from '../stats';

type Rows = Pick<AnalysisSummary, 'rows'>;

export function availableFields(project: Pick<Project, 'metaFields'> | null, summary: Rows): string[] {
  return projectMetaFields(project).filter((f) => summary.rows.some((r) => metaValue(r.image, f) !== ''));
}

export function replicateFieldOf(project: Pick<Project, 'metaFields'> | null): string | null {
  return findReplicateField(projectMetaFields(project));
}

export function defaultGroupField(available: readonly string[], replicate: string | null, summary: Rows): string | null {
  const images = summary.rows.map((r) => r.image);
  return available.find((f) => f !== replicate && distinctMetaValues(images, f).length >= 2) ?? available[0] ?? null;
}

export interface MetricOption {
  key: string;
  title: string;
}

export function anyCalibrated(summary: Rows, project: Pick<Project, 'pixelSizeUm'> | null): boolean {
  return summary.rows.some((r) => effectivePixelSizeUm(r.image, project) !== null);
}

export function metricOptions(labels: readonly Label[], calibrated: boolean): MetricOption[] {
  const shown = labels.filter((l) => l.id !== NO_LABEL_ID);
  const option = (metric: Metric) => ({ key: metricKey(metric), title: metricTitle(metric, labels) });
  const options = [
    option({ kind: 'total' }),
    ...shown.map((l) => option({ kind: 'label', labelId: l.id })),
    ...shown.map((l) => option({ kind: 'pct', labelId: l.id })),
  ];
  if (calibrated) {
    options.push({ key: 'density:', title: 'Densidad (cél/mm²)' });
    for (const l of shown) options.push({ key: `density:${l.id}`, title: `Densidad «${l.name}»` });
  }
  return options;
}

export function replicateEnabled(replicate: string | null, summary: Rows): boolean {
  return (
    replicate !== null &&
    distinctMetaValues(
      summary.rows.map((r) => r.image),
      replicate,
    ).length >= 2
  );
}

export const ALL_PAIRS = '__all__';

/** The reference in force: a chosen key still present, "all" when asked with 3+ groups, else the control. */
export function referenceOf(keys: readonly string[], chosen: string | null): number | 'all' {
  if (chosen === ALL_PAIRS && keys.length > 2) return 'all';
  const index = chosen === null ? -1 : keys.indexOf(chosen);
  return index >= 0 ? index : findControlIndex(keys);
}

export function unitWord(unit: ExperimentalUnitKind, plural = true): string {
  if (unit === 'replicate') return plural ? 'réplicas' : 'réplica';
  return plural ? 'imágenes' : 'imagen';
}

export function groupWarnings(
  grouping: Grouping,
  options: { field: string; unit: ExperimentalUnitKind; replicatesAvailable: boolean; metric: Metric },
): string[] {
  const { groups, missing } = grouping;
  const sizes = groups.map((g) => g.n);
  const out: string[] = [];
  if (groups.length < 2) out.push(`Hace falta al menos dos valores distintos de «${options.field}» para comparar.`);
  if (sizes.some((n) => n < 3)) {
    out.push(`Hay grupos con menos de 3 ${unitWord(options.unit)}: las pruebas tienen muy poca potencia y el desvío es poco confiable.`);
  }
  const nonZero = sizes.filter((n) => n > 0);
  if (
    groups.length >= 2 &&
    nonZero.length > 0 &&
    sizes.reduce((m, n) => Math.max(m, n), 0) >= 1.5 * nonZero.reduce((m, n) => Math.min(m, n), Infinity)
  ) {
    out.push('Los grupos tienen tamaños muy distintos; Welch lo tolera, pero conviene equilibrar.');
  }
  if (options.unit === 'image' && options.replicatesAvailable) {
    out.push(
      'Cada imagen se cuenta como un dato independiente, pero hay réplicas cargadas. Si varias fotos vienen del mismo pocillo o preparado, usá la unidad «Réplica» para no inflar la significancia (pseudorreplicación).',
    );
  }
  if (sizes.some((n) => n >= 3 && n < 8)) {
    out.push('Con pocos datos por grupo no se puede comprobar la normalidad; interpretá los p con cautela.');
  }
  if (missing) {
    const images = missing.units.reduce((s, u) => s + u.images.length, 0);
    out.push(`${pluralize(images, 'imagen', 'imágenes')} sin «${options.field}» ${images === 1 ? 'queda' : 'quedan'} fuera de la comparación.`);
  }
  const skipped = groups.reduce((s, g) => s + g.skipped, 0);
  if (options.metric.kind === 'density' && skipped > 0) {
    out.push(
      pluralize(skipped, '{n} imagen sin calibrar no tiene densidad y queda fuera.', '{n} imágenes sin calibrar no tienen densidad y quedan fuera.'),
    );
  }
  return out;
}

// ---- numbers and texts --------------------------------------------------------------------

const LOCALE = 'es-AR';
const nf = (min: number, max: number) => new Intl.NumberFormat(LOCALE, { minimumFractionDigits: min, maximumFractionDigits: max, useGrouping: true });
const D0 = nf(0, 0);
const D1 = nf(1, 1);
const D12 = nf(1, 2);
const D2 = nf(2, 2);

/** No decimals from 100 up, one from 10 up, else one or two. */
export function formatAdaptive(x: number): string {
  if (!Number.isFinite(x)) return '–';
  const a = Math.abs(x);
  if (a >= 100) return D0.format(x);
  if (a >= 10) return D1.format(x);
  return D12.format(x);
}

export function formatFixed2(x: number): string {
  return Number.isFinite(x) ? D2.format(x) : '–';
}

export interface TestTexts {
  headline: string;
  significant: boolean;
  lines: string[];
}

export function tTestTexts(welch: WelchResult, other: GroupStats, reference: GroupStats, metric: Metric): TestTexts {
  const significant = welch.p < 0.05;
  const a = other.key;
  const b = reference.key;
  const head = significant ? `La diferencia entre ${a} y ${b} es significativa` : `No hay diferencia significativa entre ${a} y ${b}`;
  let change = '';
  if (reference.mean !== 0 && Number.isFinite(reference.mean)) {
    const pct = (welch.diff / Math.abs(reference.mean)) * 100;
    change = ` (${pct > 0 ? '+' : ''}${D1.format(pct)} %)`;
  }
  const line = `${a} − ${b} = ${formatAdaptive(welch.diff)} ${metricUnit(metric)}${change} · t de Welch: t(${formatFixed2(welch.df)}) = ${formatFixed2(welch.t)} · d de Cohen = ${formatFixed2(welch.d)}`;
  return { headline: `${head} (${formatP(welch.p)})`, significant, lines: [line] };
}

export function anovaTexts(choice: Extract<TestChoice, { kind: 'anova' }>): TestTexts {
  const { anova } = choice;
  const significant = anova.p < 0.05;
  const head = significant ? 'Hay diferencias significativas entre los grupos' : 'No hay diferencias significativas entre los grupos';
  return {
    headline: `${head} (${formatP(anova.p)})`,
    significant,
    lines: [`ANOVA de un factor: F(${anova.df1}, ${anova.df2}) = ${formatFixed2(anova.f)} · η² = ${formatFixed2(anova.eta2)}`],
  };
}

/** "= 0,012" or "< 0,001": `formatP` without its leading "p ". */
export function adjustedPText(p: number): string {
  return formatP(p).replace(/^p /, '');
}

export function noTestText(unit: ExperimentalUnitKind): string {
  return `Para hacer una prueba hacen falta al menos 2 grupos con 2 o más ${unitWord(unit)} cada uno.`;
}

// ---- chart ----------------------------------------------------------------------------------

export const CHART = { height: 240, minWidth: 280, left: 46, right: 12, top: 12, bottom: 42 };

export function groupChartLayout(width: number, groups: readonly GroupStats[], error: 'sd' | 'sem') {
  const w = Math.max(CHART.minWidth, width);
  const plotWidth = w - CHART.left - CHART.right;
  const plotHeight = CHART.height - CHART.top - CHART.bottom;
  const err = (g: GroupStats) => (error === 'sd' ? g.sd : g.sem);
  let top = 1e-9;
  for (const g of groups) {
    for (const v of g.values) if (Number.isFinite(v)) top = Math.max(top, v);
    const e = err(g);
    if (Number.isFinite(g.mean)) top = Math.max(top, g.mean + (Number.isFinite(e) ? e : 0));
  }
  const step = niceStep(top, 4);
  const steps = Math.ceil(top / step - 1e-9);
  const axisMax = steps * step;
  const ticks = Array.from({ length: steps + 1 }, (_, i) => Number((i * step).toPrecision(12)));
  const band = plotWidth / Math.max(1, groups.length);
  const barWidth = Math.min(56, 0.55 * band);
  return {
    width: w,
    plotWidth,
    band,
    barWidth,
    ticks,
    axisMax,
    err,
    x: (i: number) => CHART.left + band * (i + 0.5),
    y: (v: number) => CHART.top + plotHeight - (v / axisMax) * plotHeight,
    /** Sideways shift of unit dot i, so equal values do not hide each other. */
    jitter: (i: number) => (((i * 7919) % 13) / 12 - 0.5) * barWidth * 0.7,
  };
}

export { MISSING_GROUP };
