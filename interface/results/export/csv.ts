// The per-image counts as a CSV file that spreadsheets of the es-AR locale open as they are:
// semicolons, decimal commas and a byte order mark so the accents read as UTF-8.

import type { Project } from '../../projects/types';
import type { AnalysisSummary } from '../summary/summary';
import { csvCell } from './cells';
import { perImageTable } from './tables';

export function buildCsv(summary: AnalysisSummary, project: Project | null): Uint8Array {
  const lines = perImageTable(summary, project).map((row) => row.map(csvCell).join(';'));
  return new TextEncoder().encode(`\ufeff${lines.join('\r\n')}\r\n`);
}
