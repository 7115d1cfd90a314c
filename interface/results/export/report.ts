// One report export: the file is built in memory, then the save dialog asks where it goes.

import { saveBytesAs } from '../../projects/dialogs';
import type { ModelPrice, Project } from '../../projects/types';
import type { AnalysisSummary } from '../summary/summary';
import { buildCsv } from './csv';
import { exportBaseName } from './names';
import { nextTurn, pageTurns } from './pace';
import { buildPdfReport } from './pdf';
import { buildWorkbook } from './workbook';

export type ReportKind = 'csv' | 'xlsx' | 'pdf';

export const REPORT_FILES: Record<ReportKind, { extension: string; mime: string }> = {
  csv: { extension: 'csv', mime: 'text/csv;charset=utf-8' },
  xlsx: { extension: 'xlsx', mime: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' },
  pdf: { extension: 'pdf', mime: 'application/pdf' },
};

export interface ExportReportOptions {
  prices: Readonly<Record<string, ModelPrice>>;
  onProgress?: (done: number, total: number) => void;
}

export async function buildReport(kind: ReportKind, project: Project, summary: AnalysisSummary, options: ExportReportOptions): Promise<Uint8Array> {
  const base = { prices: options.prices, now: Date.now() };
  // The button shows its spinner before the page is busy building.
  await nextTurn();
  if (kind === 'csv') return buildCsv(summary, project);
  if (kind === 'pdf') return buildPdfReport(project, summary, base);
  return buildWorkbook(project, summary, { ...base, onProgress: options.onProgress, pace: pageTurns() });
}

/** True when the file was written, false when the save dialog was cancelled; failures are thrown. */
export async function exportReport(kind: ReportKind, project: Project, summary: AnalysisSummary, options: ExportReportOptions): Promise<boolean> {
  const bytes = await buildReport(kind, project, summary, options);
  const { extension, mime } = REPORT_FILES[kind];
  return saveBytesAs(`${exportBaseName(project, summary)}.${extension}`, bytes, extension, mime, project.id);
}
