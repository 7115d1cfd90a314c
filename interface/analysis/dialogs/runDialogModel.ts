// What the run dialogs show and allow, computed from the project, the analysis and the
// store: the estimate, the blocking errors and warnings, the cap typed by the user.

import { countExamples, currentBaseVersion, estimateRun, examplesByLabel, meanCellsPerImage, modeOf, tilesFor, type Estimate } from '../../detection';
import type { Analysis, DetectionMode, ModelPrice, Project } from '../../projects/types';
import type { KeyStatus } from '../../providers/keysSlice';
import { costUsd, formatUsd, lookupPrice } from '../../providers/prices';
import { getProvider } from '../../providers/catalog';
import type { AppSettings } from '../../settings/appSettings';
import { NO_PRICE_FOR_CAP, spentUsd, toCents } from '../runner/stops';

export type CapInput = { kind: 'none' } | { kind: 'valid'; usd: number } | { kind: 'invalid' };

/** A typed amount: blank is no cap; a decimal comma is read as a point. */
export function parseCap(text: string): CapInput {
  if (text.trim() === '') return { kind: 'none' };
  const usd = Number(text.replace(',', '.'));
  return Number.isFinite(usd) && usd > 0 ? { kind: 'valid', usd } : { kind: 'invalid' };
}

/** The cap as the field shows it, with the es-AR decimal comma. */
export function capText(usd: number | undefined): string {
  return usd === undefined ? '' : String(usd).replace('.', ',');
}

/**
 * The raise proposed after a stop: twice the cap, one and a half times the spending, or
 * one dollar, rounded up to the cent in whole cents (0.80 × 1.5 is 1.20, not 1.21).
 */
export function proposedCap(cap: number | undefined, spent: number): string {
  const upToCent = (usd: number) => Math.ceil(Math.round(usd * 1e6) / 1e4);
  const cents = Math.max(cap === undefined ? 0 : upToCent(cap * 2), upToCent(spent * 1.5), 100);
  return (cents / 100).toFixed(2);
}

export interface RunContext {
  project: Project;
  analysis: Analysis;
  settings: Pick<AppSettings, 'prices' | 'localModel'>;
  keyStatus: KeyStatus;
  online: boolean;
  isDesktop: boolean;
  runActive: boolean;
  capInput: CapInput;
}

export interface RunSummary {
  mode: DetectionMode;
  pending: number;
  estimate: Estimate;
  meanCells: number;
  tiles: number;
  cutImages: number;
  examples: number;
  labelsWithExamples: number;
  price?: ModelPrice;
  estimatedCost?: number;
  spent: number;
  /** The analysis's price is known (its own or its model's). */
  analysisPriced: boolean;
  /** The warning that the typed cap cannot stop the run, which the dialog makes impossible to miss. */
  capUnenforced: string | null;
  errors: string[];
  warnings: string[];
  canRun: boolean;
}

export function runSummary(c: RunContext): RunSummary {
  const { project, analysis, settings } = c;
  const mode = modeOf(project);
  const pendingImages = analysis.images.filter((i) => i.status === 'pending');
  const estimate = estimateRun(project, pendingImages);
  const plans = pendingImages.map((i) => tilesFor(project, i));
  const byLabel = [...examplesByLabel(project).values()];
  const price = lookupPrice(project.model, settings.prices);
  const estimatedCost = mode === 'local' ? 0 : costUsd(estimate, price);
  const analysisPrice = analysis.price ?? lookupPrice(analysis.model ?? project.model, settings.prices);
  const spent = spentUsd({ ...analysis, mode }, settings.prices, project.model) ?? 0;
  const providerName = getProvider(project.provider)?.name ?? project.provider;
  const model = analysis.model ?? project.model;

  const errors: string[] = [];
  if (mode !== 'local') {
    if (!c.online) errors.push('No hay conexión a internet.');
    if (c.keyStatus === 'missing') errors.push(`Falta la API key de ${providerName}.`);
    if (c.keyStatus === 'invalid') errors.push(`La API key de ${providerName} no es válida.`);
  }
  if (mode !== 'cloud' && !c.isDesktop) errors.push('El modelo local (Cellpose) solo funciona en la app de escritorio.');
  if (project.labels.length === 0) errors.push('No hay etiquetas: creálas en Entrenamiento.');

  const warnings: string[] = [];
  if (mode !== 'cloud' && c.isDesktop && !settings.localModel.verified) {
    warnings.push('Cellpose no está verificado en este equipo: probalo en Configuración → Modelo local.');
  }
  const total = countExamples(project);
  if (project.labels.length > 0 && total === 0) {
    warnings.push('No hay ejemplos marcados: la IA solo va a usar el texto del prompt.');
  } else {
    const few = project.labels.filter((_, i) => byLabel[i].length < 5).map((l) => `«${l.name}»`);
    if (few.length > 0) warnings.push(`Pocos ejemplos en ${few.join(', ')} (recomendado: 5 o más).`);
  }
  const { about, rules } = project.prompt;
  if (!about.trim() || !rules.trim()) warnings.push('El prompt está incompleto («De qué se trata» o «Lógica y reglas» vacío).');
  if (!currentBaseVersion(project) && (about.trim() || rules.trim() || project.prompt.baseVersionId)) {
    warnings.push('El prompt no está guardado como versión: el análisis quedará registrado como «Sin versión guardada».');
  }
  const capUnenforced = c.capInput.kind === 'valid' && mode !== 'local' && !analysisPrice ? NO_PRICE_FOR_CAP(model) : null;
  if (capUnenforced) warnings.push(capUnenforced);
  if (c.capInput.kind === 'valid' && estimatedCost !== undefined && toCents(spent + estimatedCost) > toCents(c.capInput.usd)) {
    warnings.push(
      `La estimación (${formatUsd(spent + estimatedCost)}) supera el tope de ${formatUsd(c.capInput.usd)}: el análisis se va a pausar antes de terminar.`,
    );
  }

  return {
    mode,
    pending: pendingImages.length,
    estimate,
    meanCells: meanCellsPerImage(project),
    tiles: plans.reduce((n, p) => n + p.length, 0),
    cutImages: plans.filter((p) => p.length > 1).length,
    examples: total,
    labelsWithExamples: byLabel.filter((l) => l.length > 0).length,
    price,
    estimatedCost,
    spent,
    analysisPriced: !!analysisPrice,
    capUnenforced,
    errors,
    warnings,
    canRun: errors.length === 0 && pendingImages.length > 0 && c.capInput.kind !== 'invalid' && !c.runActive,
  };
}
