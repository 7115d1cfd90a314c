// What the tests of exported files read back with real programs share: the tools check, a
// scratch folder, the fixed clock and the analyses they export (the realTools*.test.ts files,
// split so that the slow programs run side by side in the suite's workers).

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe } from 'vitest';
import { summarizeAnalysis } from '../summary/summary';
import { fixtureProject } from './exportFixtures.testkit';
import { type ToolName, missingTools } from './toolChecks.testkit';

export const NOW = Date.UTC(2026, 5, 7, 12, 30);
export const SLOW = 180_000;

/** Runs the group when its tools are installed; in CI a missing tool is a failure, not a skip. */
export function withTools(names: ToolName[], title: string, body: () => void): void {
  const missing = missingTools(names);
  describe.skipIf(missing.length > 0 && !process.env.CI && !process.env.VIRETA_REQUIRE_TOOLS)(title, () => {
    beforeAll(() => {
      if (missing.length > 0) throw new Error(`Missing Debian packages: ${missing.join(' ')} (scripts/setup installs them)`);
    });
    body();
  });
}

/** A scratch folder for the file's tests, removed after them; answers the function that writes into it. */
export function scratchFolder(): (name: string, bytes: Uint8Array) => string {
  let dir = '';
  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), 'vireta-export-tools-'));
  });
  afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });
  return (name, bytes) => {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    return path;
  };
}

/** A full analysis: every sheet exists, names that look like formulas and need quoting. */
export function fullAnalysis() {
  const project = fixtureProject({
    images: 6,
    perImage: 25,
    meta: true,
    audit: true,
    reference: true,
    pixelSizeUm: 0.4,
    failed: true,
    names: ['=HYPERLINK("http://x";"y").png', 'célula;{i}.tif', 'campo_{i}.png'],
  });
  // Far fewer cells in the treated images, so the groups' test reads "p < 0,001".
  project.analyses[0].images.forEach((image, i) => {
    if (i % 2 === 1) image.detections.slice(i === 1 ? 9 : 10).forEach((d) => (d.deleted = true));
  });
  return { project, summary: summarizeAnalysis(project.analyses[0], project.labels) };
}

/**
 * A lab's analysis as people name things: a label holding a comma, a group in Greek, names with
 * accents and spaces, a calibration of 0.325 µm/px, and a cell whose label was deleted later.
 * Its five fields and a well make the per-image table fourteen columns wide; an image in
 * Hebrew, an operator in Arabic and one whose name was pasted with a tab.
 */
export function labAnalysis() {
  const project = fixtureProject({
    images: 4,
    perImage: 14,
    pixelSizeUm: 0.325,
    names: ['tratado {i}.png', 'Campo grande de linfocitos activados {i}.tif', 'שדה {i}.tif', 'célula {i}.png'],
  });
  project.name = 'תאי T · Linfocitos TNF-α';
  project.labels = [project.labels[0], { ...project.labels[1], name: 'Muertas, apoptóticas' }];
  project.metaFields = ['Condición', 'Réplica', 'Tiempo', 'Dosis', 'Operador'];
  const analysis = project.analyses[0];
  analysis.name = 'ניסוי שלישי';
  analysis.labelsSnapshot = project.labels;
  analysis.images.forEach((image, i) => {
    image.well = `B${i + 2}`;
    image.meta = {
      Condición: i % 2 === 0 ? 'Control' : 'TNF-α 10 ng/mL',
      Réplica: String(i + 1),
      Tiempo: '24 h',
      Dosis: '15,3',
      Operador: i === 1 ? 'Ana\tPérez' : 'سارة',
    };
  });
  analysis.images[1].detections[0].labelId = 'l_borrada';
  // Totals that differ within a group, so the Welch test has figures.
  analysis.images[0].detections[1].deleted = true;
  return { project, summary: summarizeAnalysis(analysis, project.labels) };
}
