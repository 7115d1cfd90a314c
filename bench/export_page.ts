// The page side of bench/export.mjs: builds an analysed project in the page, exports it with
// the interface's own builders and writes the file through the native write command, timing
// each step with the page's clock.

import { buildAnnotationFile } from '../interface/results/export/annotations';
import { fixtureProject } from '../interface/results/export/exportFixtures.testkit';
import { buildPdfReport } from '../interface/results/export/pdf';
import { annotationSourcesFromAnalysis } from '../interface/results/export/sources';
import { buildWorkbook } from '../interface/results/export/workbook';
import { summarizeAnalysis, type AnalysisSummary } from '../interface/results/summary/summary';
import type { Project } from '../interface/projects/types';

interface Channel {
  invoke: (command: string, args?: unknown, options?: { headers?: Record<string, string> }) => Promise<unknown>;
  encodeHeader: (value: string) => string;
}

const channel = (): Channel => (globalThis as unknown as { __viretaChannel: Channel }).__viretaChannel;

let current: { project: Project; summary: AnalysisSummary } | null = null;
let built: Uint8Array | null = null;

/** Makes the analysed project of the run; answers its live detections. */
export function prepare(images: number, perImage: number): number {
  current = null;
  const project = fixtureProject({ images, perImage, width: 2048, height: 2048 });
  const summary = summarizeAnalysis(project.analyses[0], project.labels);
  current = { project, summary };
  return summary.total;
}

async function write(path: string, bytes: Uint8Array): Promise<number> {
  const { invoke, encodeHeader } = channel();
  await invoke('dialog.choose', { paths: [path] });
  const t0 = performance.now();
  await invoke('write_file', bytes, { headers: { 'x-path': encodeHeader(path) } });
  return performance.now() - t0;
}

export interface Timing {
  buildMs: number;
  bytes: number;
}

/** Builds one export of the prepared project; `writeBuilt` then writes it. */
export async function exportOnce(kind: 'xlsx' | 'pdf' | 'roi'): Promise<Timing> {
  if (!current) throw new Error('prepare first');
  const { project, summary } = current;
  const options = { prices: {}, now: Date.now() };
  const t0 = performance.now();
  let bytes: Uint8Array;
  if (kind === 'xlsx') bytes = await buildWorkbook(project, summary, options);
  else if (kind === 'pdf') bytes = await buildPdfReport(project, summary, options);
  else {
    const file = await buildAnnotationFile('roi', {
      project, images: annotationSourcesFromAnalysis(summary.analysis), labels: summary.labels, baseName: 'bench', objectType: 'detection',
    });
    bytes = file.bytes;
  }
  const buildMs = performance.now() - t0;
  built = bytes;
  return { buildMs, bytes: bytes.length };
}

/** Writes what the last export built. */
export async function writeBuilt(path: string): Promise<number> {
  const bytes = built!;
  built = null;
  return write(path, bytes);
}

/** Collects the garbage of earlier runs, so each run's peak is its own (the browser runs with --expose-gc). */
export function collect(): void {
  (globalThis as unknown as { gc: () => void }).gc();
}

/** The reference: a plain write of as many bytes through the same command. */
export async function plainWrite(path: string, size: number): Promise<number> {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = i & 0xff;
  return write(path, bytes);
}
