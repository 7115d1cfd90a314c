// The A4 PDF report: headline figures and bars on the first page, then the per-image table.
// The font is embedded (pdfFont.ts): names and labels print in Greek as well as in Latin.

import { jsPDF } from 'jspdf';
import { autoTable, type RowInput, type UserOptions } from 'jspdf-autotable';
import type { Project } from '../../projects/types';
import type { AnalysisSummary } from '../summary/summary';
import type { Cell, Table } from './cells';
import { round1 } from './cells';
import { hexToRgb } from './geometry';
import { type Measure, planColumns, wrapText } from './pdfColumns';
import { PDF_FONT, applyReportFont } from './pdfFont';
import { type ReportOptions, formatReportDateTime, perImageTable, summaryTable, traceTable } from './tables';

type Rgb = [number, number, number];
const TEXT: Rgb = [27, 36, 55];
const SECONDARY: Rgb = [102, 116, 138];
const LINES: Rgb = [228, 232, 238];
const HEAD_FILL: Rgb = [245, 247, 250];
const MARGIN = 40;
const FONT_SIZE = 8.5;
const PADDING = 4;

/** What the font draws alone, by code point. */
export type Drawable = (codePoint: number) => boolean;

const LATIN1: Drawable = (codePoint) => codePoint <= 0xff;

/**
 * Dashes and curly quotes made plain, control characters a space, and anything the font cannot
 * draw a "?" (a character without a glyph would end the text there).
 */
export function pdfText(text: string, drawable: Drawable = LATIN1): string {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (ch === '\u2013' || ch === '\u2014') out += '-';
    else if (ch === '\u201c' || ch === '\u201d' || ch === '\u201e') out += '"';
    else if (ch === '\u2018' || ch === '\u2019' || ch === '\u201a') out += "'";
    else if (ch === '\n') out += ch;
    else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) out += ' ';
    else out += drawable(code) ? ch : '?';
  }
  return out;
}

function cellText(cell: Cell | undefined, drawable: Drawable): string {
  if (cell === null || cell === undefined || cell === '') return '-';
  return typeof cell === 'number' ? String(cell).replace('.', ',') : pdfText(cell, drawable);
}

const texts = (rows: Table, drawable: Drawable): string[][] => rows.map((row) => row.map((c) => cellText(c, drawable)));

function decimal1(x: number): string {
  const v = round1(x);
  return v === null ? '-' : String(v).replace('.', ',');
}

function tableStyle(): UserOptions {
  return {
    theme: 'grid',
    styles: { font: PDF_FONT, fontSize: FONT_SIZE, cellPadding: PADDING, lineColor: LINES, lineWidth: 0.5, textColor: TEXT },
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
  doc
    .setFont(PDF_FONT, 'bold')
    .setFontSize(11)
    .setTextColor(...TEXT);
  doc.text(text, MARGIN, y);
}

function figures(doc: jsPDF, summary: AnalysisSummary, width: number): void {
  const items: [string, string][] = [
    ['Total de células', String(summary.total)],
    [
      'Imágenes analizadas',
      `${summary.doneCount}${summary.errorCount > 0 ? ` (${summary.errorCount} con error)` : ''}${summary.issueCount > 0 ? ` (${summary.issueCount} con avisos)` : ''}`,
    ],
    ['Promedio por imagen', decimal1(summary.totalMean)],
    ['Corregidas a mano', Number.isFinite(summary.quality.rate) ? `${decimal1(summary.quality.rate * 100)} %` : '-'],
  ];
  const step = (width - 2 * MARGIN) / items.length;
  items.forEach(([label, value], i) => {
    const x = MARGIN + i * step;
    doc
      .setFont(PDF_FONT, 'normal')
      .setFontSize(8.5)
      .setTextColor(...SECONDARY);
    doc.text(label, x, 116);
    // The embedded font is wider than Helvetica: a long value shrinks rather than run into the next.
    let size = 16;
    doc
      .setFont(PDF_FONT, 'bold')
      .setFontSize(size)
      .setTextColor(...TEXT);
    while (size > 9 && doc.getTextWidth(value) > step - 10) doc.setFontSize(--size);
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
function bars(doc: jsPDF, summary: AnalysisSummary, width: number, top: number, drawable: Drawable): number {
  const largest = summary.byLabel.reduce((m, l) => Math.max(m, l.total), 1);
  let y = top;
  summary.byLabel.forEach((l, i) => {
    y = top + 16 * i;
    doc
      .setFont(PDF_FONT, 'normal')
      .setFontSize(9)
      .setTextColor(...TEXT);
    doc.text(fitted(doc, pdfText(l.label.name, drawable), 112), MARGIN, y);
    const length = Math.max(1, (l.total / largest) * (width - 290));
    doc.setFillColor(...hexToRgb(l.label.color));
    doc.rect(160, y - 8, length, 10, 'F');
    doc.setTextColor(...SECONDARY);
    doc.text(`${l.total} · ${decimal1(l.pct * 100)} %`, 160 + length + 6, y);
  });
  return y;
}

/** Cell styles of the per-image table: widths from the content, texts left and numbers right, long texts broken between words. */
function perImageLayout(
  doc: jsPDF,
  table: Table,
  drawable: Drawable,
  available: number,
): { rows: string[][]; styles: Pick<UserOptions, 'columnStyles' | 'didParseCell'> } {
  const cells = texts(table, drawable);
  const body = table.slice(1);
  // The first column names the rows; a column is numeric when every body cell is a number or empty.
  const numeric = table[0].map((_, c) => c > 0 && body.every((row) => row[c] === null || row[c] === undefined || typeof row[c] === 'number'));
  // Measured in bold, the wider face: the header and the footer are bold.
  doc.setFont(PDF_FONT, 'bold').setFontSize(FONT_SIZE);
  const measure: Measure = (text) => doc.getTextWidth(text);
  const plan = planColumns(cells, numeric, available, PADDING, measure);
  const rows = cells.map((row) => row.map((text, c) => (plan.text[c] ? wrapText(text, plan.widths[c] - 2 * PADDING - 1, measure).join('\n') : text)));
  const columnStyles: UserOptions['columnStyles'] = {};
  plan.widths.forEach((w, c) => {
    columnStyles[c] = { cellWidth: w };
  });
  return {
    rows,
    styles: {
      columnStyles,
      didParseCell: (data) => {
        data.cell.styles.halign = plan.text[data.column.index] ? 'left' : 'right';
      },
    },
  };
}

export async function buildPdfReport(project: Project, summary: AnalysisSummary, options: ReportOptions): Promise<Uint8Array> {
  const doc = new jsPDF({ unit: 'pt', format: 'a4', orientation: 'portrait', compress: true, putOnlyUsedFonts: true });
  const drawable = await applyReportFont(doc);
  const text = (s: string) => pdfText(s, drawable);
  const width = doc.internal.pageSize.getWidth();
  const height = doc.internal.pageSize.getHeight();
  const style = tableStyle();

  doc
    .setFont(PDF_FONT, 'bold')
    .setFontSize(18)
    .setTextColor(...TEXT);
  doc.text('Informe de resultados', MARGIN, 56);
  doc
    .setFont(PDF_FONT, 'normal')
    .setFontSize(10)
    .setTextColor(...SECONDARY);
  doc.text(text(`${project.name} · ${summary.analysis.name}`), MARGIN, 74);
  doc.text(`Generado con Vireta el ${text(formatReportDateTime(options.now))}`, MARGIN, 88);
  figures(doc, summary, width);
  heading(doc, 'Células por etiqueta', 182);
  const lastBar = bars(doc, summary, width, 194, drawable);

  const [labelHead, ...labelRows] = texts(summaryTable(summary), drawable);
  autoTable(doc, { ...style, startY: lastBar + 10, head: [labelHead], body: labelRows, ...rightFrom(1) });
  const traceTop = sectionAfterTable(doc, 'Trazabilidad');
  autoTable(doc, {
    ...style,
    startY: traceTop + 8,
    body: texts(traceTable(project, summary, options), drawable),
    columnStyles: { 0: { cellWidth: 150, textColor: SECONDARY } },
  });

  doc.addPage();
  heading(doc, 'Conteo por imagen', 50);
  const perImage = perImageLayout(doc, perImageTable(summary, project), drawable, width - 2 * MARGIN);
  const [head, ...rest] = perImage.rows;
  autoTable(doc, {
    ...style,
    startY: 60,
    head: [head],
    body: rest.slice(0, -3) as RowInput[],
    foot: rest.slice(-3) as RowInput[],
    showFoot: 'lastPage',
    footStyles: { fillColor: HEAD_FILL, textColor: TEXT, fontStyle: 'bold' },
    ...perImage.styles,
  });

  const failed = summary.quality.errorImages;
  if (failed.length > 0) {
    const top = sectionAfterTable(doc, 'Imágenes con error');
    autoTable(doc, {
      ...style,
      startY: top + 8,
      head: [['Imagen', 'Error']],
      body: failed.map((image) => [text(image.name), text(image.error || 'Error desconocido')]),
    });
  }

  // Images counted short by their answer's issues are listed beside the failed ones.
  const warned = summary.quality.issueImages;
  if (warned.length > 0) {
    const top = sectionAfterTable(doc, 'Imágenes con avisos');
    autoTable(doc, {
      ...style,
      startY: top + 8,
      head: [['Imagen', 'Aviso']],
      body: warned.map((image) => [text(image.name), text(image.issues!.join(' '))]),
    });
  }

  const pages = doc.getNumberOfPages();
  for (let page = 1; page <= pages; page++) {
    doc.setPage(page);
    doc
      .setFont(PDF_FONT, 'normal')
      .setFontSize(8)
      .setTextColor(...SECONDARY);
    doc.text(`${page} / ${pages}`, width - MARGIN, height - 20, { align: 'right' });
  }
  return new Uint8Array(doc.output('arraybuffer'));
}
