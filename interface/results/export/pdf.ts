// The A4 PDF report: headline figures and bars on the first page, then the per-image table.
// Only the standard Helvetica is used, so nothing is embedded and every viewer has the font.

import { jsPDF } from 'jspdf';
import { autoTable, type RowInput, type UserOptions } from 'jspdf-autotable';
import type { Project } from '../../projects/types';
import type { AnalysisSummary } from '../summary/summary';
import type { Cell, Table } from './cells';
import { round1 } from './cells';
import { hexToRgb } from './geometry';
import { type ReportOptions, formatReportDateTime, perImageTable, summaryTable, traceTable } from './tables';

type Rgb = [number, number, number];
const TEXT: Rgb = [27, 36, 55];
const SECONDARY: Rgb = [102, 116, 138];
const LINES: Rgb = [228, 232, 238];
const HEAD_FILL: Rgb = [245, 247, 250];
const MARGIN = 40;

/** What the standard fonts can draw: dashes and curly quotes made plain, anything past Latin-1 a "?". */
export function pdfText(text: string): string {
  let out = '';
  for (const ch of text) {
    if (ch === '\u2013' || ch === '\u2014') out += '-';
    else if (ch === '\u201c' || ch === '\u201d' || ch === '\u201e') out += '"';
    else if (ch === '\u2018' || ch === '\u2019' || ch === '\u201a') out += "'";
    else out += ch.codePointAt(0)! > 0xff ? '?' : ch;
  }
  return out;
}

function cellText(cell: Cell | undefined): string {
  if (cell === null || cell === undefined || cell === '') return '-';
  return typeof cell === 'number' ? String(cell).replace('.', ',') : pdfText(cell);
}

const texts = (rows: Table): string[][] => rows.map((row) => row.map(cellText));

function decimal1(x: number): string {
  const v = round1(x);
  return v === null ? '-' : String(v).replace('.', ',');
}

function tableStyle(): UserOptions {
  return {
    theme: 'grid',
    styles: { font: 'helvetica', fontSize: 8.5, cellPadding: 4, lineColor: LINES, lineWidth: 0.5, textColor: TEXT },
    headStyles: { fillColor: HEAD_FILL, textColor: SECONDARY, fontStyle: 'bold' },
    margin: { left: MARGIN, right: MARGIN, top: MARGIN, bottom: MARGIN },
  };
}

/** Numbers line up on the right in the header, the body and the footer alike. */
function rightFrom(column: number): Pick<UserOptions, 'didParseCell'> {
  return {
    didParseCell: (data) => {
      if (data.column.index >= column) data.cell.styles.halign = 'right';
    },
  };
}

function finalY(doc: jsPDF): number {
  return (doc as unknown as { lastAutoTable: { finalY: number } }).lastAutoTable.finalY;
}

/** Draws a section heading 24 pt under the last table, on a new page when it would sit at the bottom; answers its baseline. */
function sectionAfterTable(doc: jsPDF, text: string): number {
  let y = finalY(doc) + 24;
  if (y > doc.internal.pageSize.getHeight() - 100) {
    doc.addPage();
    y = 50;
  }
  heading(doc, text, y);
  return y;
}

function heading(doc: jsPDF, text: string, y: number): void {
  doc.setFont('helvetica', 'bold').setFontSize(11).setTextColor(...TEXT);
  doc.text(text, MARGIN, y);
}

function figures(doc: jsPDF, summary: AnalysisSummary, width: number): void {
  const items: [string, string][] = [
    ['Total de células', cellText(summary.total)],
    ['Imágenes analizadas', `${summary.doneCount}${summary.errorCount > 0 ? ` (${summary.errorCount} con error)` : ''}`],
    ['Promedio por imagen', decimal1(summary.totalMean)],
    ['Corregidas a mano', Number.isFinite(summary.quality.rate) ? `${decimal1(summary.quality.rate * 100)} %` : '-'],
  ];
  const step = (width - 2 * MARGIN) / items.length;
  items.forEach(([label, value], i) => {
    const x = MARGIN + i * step;
    doc.setFont('helvetica', 'normal').setFontSize(8.5).setTextColor(...SECONDARY);
    doc.text(label, x, 116);
    doc.setFont('helvetica', 'bold').setFontSize(16).setTextColor(...TEXT);
    doc.text(value, x, 136);
  });
}

/** The text cut with "..." so it fits `width` on one line at the current font. */
function fitted(doc: jsPDF, text: string, width: number): string {
  if (doc.getTextWidth(text) <= width) return text;
  let cut = text;
  while (cut.length > 0 && doc.getTextWidth(`${cut}...`) > width) cut = cut.slice(0, -1);
  return `${cut}...`;
}

/** Draws the bars; answers the baseline of the last one. */
function bars(doc: jsPDF, summary: AnalysisSummary, width: number, top: number): number {
  const largest = Math.max(1, ...summary.byLabel.map((l) => l.total));
  let y = top;
  summary.byLabel.forEach((l, i) => {
    y = top + 16 * i;
    doc.setFont('helvetica', 'normal').setFontSize(9).setTextColor(...TEXT);
    doc.text(fitted(doc, pdfText(l.label.name), 112), MARGIN, y);
    const length = Math.max(1, (l.total / largest) * (width - 290));
    doc.setFillColor(...hexToRgb(l.label.color));
    doc.rect(160, y - 8, length, 10, 'F');
    doc.setTextColor(...SECONDARY);
    doc.text(`${l.total} · ${decimal1(l.pct * 100)} %`, 160 + length + 6, y);
  });
  return y;
}

export function buildPdfReport(project: Project, summary: AnalysisSummary, options: ReportOptions): Uint8Array {
  const doc = new jsPDF({ unit: 'pt', format: 'a4', orientation: 'portrait', compress: true, putOnlyUsedFonts: true });
  const width = doc.internal.pageSize.getWidth();
  const height = doc.internal.pageSize.getHeight();
  const style = tableStyle();

  doc.setFont('helvetica', 'bold').setFontSize(18).setTextColor(...TEXT);
  doc.text('Informe de resultados', MARGIN, 56);
  doc.setFont('helvetica', 'normal').setFontSize(10).setTextColor(...SECONDARY);
  doc.text(pdfText(`${project.name} · ${summary.analysis.name}`), MARGIN, 74);
  doc.text(`Generado con Vireta el ${pdfText(formatReportDateTime(options.now))}`, MARGIN, 88);
  figures(doc, summary, width);
  heading(doc, 'Células por etiqueta', 182);
  const lastBar = bars(doc, summary, width, 194);

  const [labelHead, ...labelRows] = texts(summaryTable(summary));
  autoTable(doc, { ...style, startY: lastBar + 10, head: [labelHead], body: labelRows, ...rightFrom(1) });
  const traceTop = sectionAfterTable(doc, 'Trazabilidad');
  autoTable(doc, {
    ...style,
    startY: traceTop + 8,
    body: texts(traceTable(project, summary, options)),
    columnStyles: { 0: { cellWidth: 150, textColor: SECONDARY } },
  });

  doc.addPage();
  heading(doc, 'Conteo por imagen', 50);
  const perImage = texts(perImageTable(summary, project));
  const [head, ...rest] = perImage;
  autoTable(doc, {
    ...style,
    startY: 60,
    head: [head],
    body: rest.slice(0, -3) as RowInput[],
    foot: rest.slice(-3) as RowInput[],
    showFoot: 'lastPage',
    footStyles: { fillColor: HEAD_FILL, textColor: TEXT, fontStyle: 'bold' },
    ...rightFrom(1),
  });

  const failed = summary.quality.errorImages;
  if (failed.length > 0) {
    const top = sectionAfterTable(doc, 'Imágenes con error');
    autoTable(doc, {
      ...style,
      startY: top + 8,
      head: [['Imagen', 'Error']],
      body: failed.map((image) => [pdfText(image.name), pdfText(image.error || 'Error desconocido')]),
    });
  }

  const pages = doc.getNumberOfPages();
  for (let page = 1; page <= pages; page++) {
    doc.setPage(page);
    doc.setFont('helvetica', 'normal').setFontSize(8).setTextColor(...SECONDARY);
    doc.text(`${page} / ${pages}`, width - MARGIN, height - 20, { align: 'right' });
  }
  return new Uint8Array(doc.output('arraybuffer'));
}
