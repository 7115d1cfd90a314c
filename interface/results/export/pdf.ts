// The A4 PDF report: headline figures and bars on the first page, then the per-image table.
// The font is embedded (pdfFont.ts): names and labels print in Greek as well as in Latin.

import { jsPDF } from 'jspdf';
import { autoTable, type Cell as TableCell, type RowInput, type UserOptions } from 'jspdf-autotable';
import type { Project } from '../../projects/types';
import type { AnalysisSummary } from '../summary/summary';
import type { Cell, Table } from './cells';
import { round1 } from './cells';
import { hexToRgb } from './geometry';
import { visualLine } from './pdfBidi';
import { type ColumnPlan, type Measure, planColumns, wrapText } from './pdfColumns';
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

// Texts reach jsPDF already in visual order (pdfBidi.ts); these options keep it from reordering them again.
const VISUAL_ORDER = { isInputVisual: true, isOutputVisual: true };

type Shape = (text: string) => string;

/**
 * Arabic shaping is done here, before the bidirectional layout; jsPDF's own pass would shape the
 * text again after it, in visual order, and join letters that are not neighbours.
 */
function ownShaping(doc: jsPDF): Shape {
  const api = jsPDF.API as unknown as { processArabic: Shape };
  const events = doc.internal.events as unknown as { getTopics(): Record<string, Record<string, [unknown, boolean]>> };
  const handlers = events.getTopics().preProcessText ?? {};
  for (const token of Object.keys(handlers)) if (handlers[token][0] === api.processArabic) delete handlers[token];
  return (text) => api.processArabic(text);
}

/** Draws one line of text, in visual order. */
function draw(doc: jsPDF, shape: Shape, text: string, x: number, y: number, options: { align?: 'right' } = {}): void {
  doc.text(visualLine(text, shape), x, y, { ...options, ...VISUAL_ORDER });
}

function tableStyle(shape: Shape): UserOptions {
  const reading = new WeakMap<TableCell, string[]>();
  return {
    theme: 'grid',
    styles: {
      font: PDF_FONT,
      fontSize: FONT_SIZE,
      cellPadding: PADDING,
      lineColor: LINES,
      lineWidth: 0.5,
      textColor: TEXT,
      textOptions: VISUAL_ORDER,
    },
    headStyles: { fillColor: HEAD_FILL, textColor: SECONDARY, fontStyle: 'bold' },
    margin: { left: MARGIN, right: MARGIN, top: MARGIN, bottom: MARGIN },
    // Lines are broken in reading order and laid out only for the drawing; the cell gets its
    // reading order back after it, since a table repeats cells (the header on each page, the
    // first column beside each further set of columns) and a second layout would undo the first.
    willDrawCell: (data) => {
      reading.set(data.cell, data.cell.text);
      data.cell.text = data.cell.text.map((line) => visualLine(line, shape));
    },
    didDrawCell: (data) => {
      data.cell.text = reading.get(data.cell) ?? data.cell.text;
    },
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
function bars(doc: jsPDF, shape: Shape, summary: AnalysisSummary, width: number, top: number, drawable: Drawable): number {
  const largest = summary.byLabel.reduce((m, l) => Math.max(m, l.total), 1);
  let y = top;
  summary.byLabel.forEach((l, i) => {
    y = top + 16 * i;
    doc
      .setFont(PDF_FONT, 'normal')
      .setFontSize(9)
      .setTextColor(...TEXT);
    draw(doc, shape, fitted(doc, pdfText(l.label.name, drawable), 112), MARGIN, y);
    const length = Math.max(1, (l.total / largest) * (width - 290));
    doc.setFillColor(...hexToRgb(l.label.color));
    doc.rect(160, y - 8, length, 10, 'F');
    doc.setTextColor(...SECONDARY);
    doc.text(`${l.total} · ${decimal1(l.pct * 100)} %`, 160 + length + 6, y);
  });
  return y;
}

interface TableLayout {
  rows: string[][];
  plan: ColumnPlan;
  fontSize: number;
  padding: number;
  landscape: boolean;
}

// Smaller type on the portrait page first, then the page turned; below 6.5 pt a table is no longer read.
const LAYOUTS = [
  ...[8.5, 8, 7.5].map((fontSize) => ({ fontSize, landscape: false })),
  ...[8.5, 8, 7.5, 7, 6.5].map((fontSize) => ({ fontSize, landscape: true })),
];

/**
 * The per-image table laid out so that every word and number reads whole: widths from the
 * content, lines broken between words, at the largest type that fits the page upright or turned.
 * A table too wide even so keeps the type at 6.5 pt and continues its columns on the next page.
 */
function perImageLayout(doc: jsPDF, table: Table, drawable: Drawable): TableLayout {
  const cells = texts(table, drawable);
  const body = table.slice(1);
  // The first column names the rows; a column is numeric when every body cell is a number or empty.
  const numeric = table[0].map((_, c) => c > 0 && body.every((row) => row[c] === null || row[c] === undefined || typeof row[c] === 'number'));
  // Measured in bold, the wider face: the header and the footer are bold.
  doc.setFont(PDF_FONT, 'bold').setFontSize(FONT_SIZE);
  const widths = new Map<string, number>();
  const atFull: Measure = (text) => {
    let w = widths.get(text);
    if (w === undefined) widths.set(text, (w = doc.getTextWidth(text)));
    return w;
  };
  const pageWidth = (landscape: boolean) => (landscape ? doc.internal.pageSize.getHeight() : doc.internal.pageSize.getWidth());
  let chosen: (typeof LAYOUTS)[number] & { plan: ColumnPlan; padding: number; measure: Measure } = null!;
  for (const layout of LAYOUTS) {
    const measure: Measure = (text) => (atFull(text) * layout.fontSize) / FONT_SIZE;
    const padding = layout.fontSize < 8 ? 3 : PADDING;
    chosen = { ...layout, padding, measure, plan: planColumns(cells, numeric, pageWidth(layout.landscape) - 2 * MARGIN, padding, measure) };
    if (chosen.plan.fits) break;
  }
  const { plan, padding, measure } = chosen;
  // Half of the point a column is given beyond its widest word: a word exactly that wide stays whole.
  const rows = cells.map((row) => row.map((text, c) => wrapText(text, plan.widths[c] - 2 * padding - 0.5, measure).join('\n')));
  return { rows, plan, fontSize: chosen.fontSize, padding, landscape: chosen.landscape };
}

export async function buildPdfReport(project: Project, summary: AnalysisSummary, options: ReportOptions): Promise<Uint8Array> {
  const doc = new jsPDF({ unit: 'pt', format: 'a4', orientation: 'portrait', compress: true, putOnlyUsedFonts: true });
  const drawable = await applyReportFont(doc);
  const shape = ownShaping(doc);
  const text = (s: string) => pdfText(s, drawable);
  const width = doc.internal.pageSize.getWidth();
  const style = tableStyle(shape);

  doc
    .setFont(PDF_FONT, 'bold')
    .setFontSize(18)
    .setTextColor(...TEXT);
  doc.text('Informe de resultados', MARGIN, 56);
  doc
    .setFont(PDF_FONT, 'normal')
    .setFontSize(10)
    .setTextColor(...SECONDARY);
  draw(doc, shape, text(`${project.name} · ${summary.analysis.name}`), MARGIN, 74);
  doc.text(`Generado con Vireta el ${text(formatReportDateTime(options.now))}`, MARGIN, 88);
  figures(doc, summary, width);
  heading(doc, 'Células por etiqueta', 182);
  const lastBar = bars(doc, shape, summary, width, 194, drawable);

  const [labelHead, ...labelRows] = texts(summaryTable(summary), drawable);
  autoTable(doc, { ...style, startY: lastBar + 10, head: [labelHead], body: labelRows, ...rightFrom(1) });
  const traceTop = sectionAfterTable(doc, 'Trazabilidad');
  autoTable(doc, {
    ...style,
    startY: traceTop + 8,
    body: texts(traceTable(project, summary, options), drawable),
    columnStyles: { 0: { cellWidth: 150, textColor: SECONDARY } },
  });

  const perImage = perImageLayout(doc, perImageTable(summary, project), drawable);
  // The pages after it keep the turn: a table's continuation and the lists under it.
  doc.addPage('a4', perImage.landscape ? 'landscape' : 'portrait');
  heading(doc, 'Conteo por imagen', 50);
  const [head, ...rest] = perImage.rows;
  const { plan } = perImage;
  autoTable(doc, {
    ...style,
    // Lines are broken already; the table tool would measure Arabic unjoined, wider, and break its words.
    styles: { ...style.styles, fontSize: perImage.fontSize, cellPadding: perImage.padding, overflow: 'visible' },
    startY: 60,
    head: [head],
    body: rest.slice(0, -3) as RowInput[],
    foot: rest.slice(-3) as RowInput[],
    showFoot: 'lastPage',
    // A row cut by the page end would leave the end of its name on the next page, away from its counts.
    rowPageBreak: 'avoid',
    footStyles: { fillColor: HEAD_FILL, textColor: TEXT, fontStyle: 'bold' },
    columnStyles: Object.fromEntries(plan.widths.map((w, c) => [c, { cellWidth: w }])),
    didParseCell: (data) => {
      data.cell.styles.halign = plan.text[data.column.index] ? 'left' : 'right';
    },
    ...(plan.fits ? {} : { horizontalPageBreak: true, horizontalPageBreakRepeat: 0 }),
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
    const [width, height] = [doc.internal.pageSize.getWidth(), doc.internal.pageSize.getHeight()];
    doc
      .setFont(PDF_FONT, 'normal')
      .setFontSize(8)
      .setTextColor(...SECONDARY);
    doc.text(`${page} / ${pages}`, width - MARGIN, height - 20, { align: 'right' });
  }
  return new Uint8Array(doc.output('arraybuffer'));
}
