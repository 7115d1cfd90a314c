// The XLSX workbook of one analysis: five sheets always, up to four more when their data exists,
// and as many "Detecciones" sheets as the row limit of a sheet requires.

import type { Project } from '../../projects/types';
import type { AnalysisSummary } from '../summary/summary';
import type { Row, Table } from './cells';
import type { Pace } from './pace';
import { type SheetPlan, XLSX_MAX_ROWS, XlsxPackage } from './xlsxPackage';
import { type ReportOptions, perImageTable, reportMorphometry, summaryTable, traceTable } from './tables';
import {
  DETECTION_HEADER,
  DETECTION_SIZE_HEADER,
  auditTable,
  costTable,
  detectionCount,
  detectionRows,
  groupsTable,
  precisionTable,
  sizeTable,
} from './workbookSheets';

export interface BuildProgress {
  /** Told (done, total) as the images are written. */
  onProgress?: (done: number, total: number) => void;
  /** Gives the page a turn during a long build. */
  pace?: Pace;
}

export interface WorkbookOptions extends ReportOptions, BuildProgress {
  /** Rows a sheet may hold, header included; smaller only in tests. */
  maxSheetRows?: number;
}

const WIDTHS = {
  summary: [22, 10, 12, 20, 10, 20],
  detections: [32, 6, 18, 11, 8, 8, 10, 10, 14, 18, 10],
  size: [30, 8, 18, 12, 16, 12, 22, 16],
  trace: [26, 40],
  cost: [22, 14, 16, 14],
  audit: [20, 26, 20, 30, 16, 16, 16],
  groups: [24, 12, 14, 12, 12],
  precision: [30, 12, 10, 12, 14, 14, 16],
};

export function detectionSheetName(index: number): string {
  return index === 0 ? 'Detecciones' : `Detecciones ${index + 1}`;
}

/** Splits the detection rows over sheets of at most `perSheet` rows below one header each. */
function detectionSheets(rows: Iterator<Row>, header: Row, count: number, perSheet: number): SheetPlan[] {
  const sheets = Math.max(1, Math.ceil(count / perSheet));
  return Array.from({ length: sheets }, (_, i) => ({
    name: detectionSheetName(i),
    widths: WIDTHS.detections,
    rows: (function* () {
      yield header;
      for (let n = 0; n < perSheet; n++) {
        const next = rows.next();
        if (next.done) return;
        yield next.value;
      }
    })(),
  }));
}

function perImageWidths(summary: AnalysisSummary, table: Table, calibrated: boolean): number[] {
  const metaCount = table[0].length - 2 - summary.labels.length - (calibrated ? 3 : 0);
  return [32, ...Array(metaCount).fill(14), ...summary.labels.map(() => 12), 10, ...(calibrated ? [9, 18, 18] : [])];
}

export async function buildWorkbook(project: Project, summary: AnalysisSummary, options: WorkbookOptions): Promise<Uint8Array> {
  const morphometry = reportMorphometry(summary, project);
  const calibrated = morphometry !== null;
  const count = detectionCount(summary);
  const perSheet = (options.maxSheetRows ?? XLSX_MAX_ROWS) - 1;
  const header = calibrated ? [...DETECTION_HEADER, ...DETECTION_SIZE_HEADER] : DETECTION_HEADER;
  const rows = detectionRows(summary, project, calibrated, project.labels, (done) => options.onProgress?.(done, summary.rows.length));
  const detections = detectionSheets(rows, header, count, perSheet);

  const resumen = summaryTable(summary);
  if (detections.length > 1) {
    resumen.push(
      [],
      [
        `Las ${count} detecciones ocupan ${detections.length} hojas (${detections.map((s) => s.name).join(', ')}): ` +
          `una hoja admite hasta ${perSheet + 1} filas.`,
      ],
    );
  }
  const perImage = perImageTable(summary, project);
  const sheets: SheetPlan[] = [
    { name: 'Resumen', widths: WIDTHS.summary, rows: resumen },
    { name: 'Por imagen', widths: perImageWidths(summary, perImage, calibrated), rows: perImage },
    ...detections,
  ];
  if (morphometry) sheets.push({ name: 'Tamaño', widths: WIDTHS.size, rows: sizeTable(morphometry) });
  sheets.push(
    { name: 'Trazabilidad', widths: WIDTHS.trace, rows: traceTable(project, summary, options) },
    { name: 'Costo', widths: WIDTHS.cost, rows: costTable(summary, options) },
  );
  const audit = auditTable(summary);
  if (audit) sheets.push({ name: 'Auditoría', widths: WIDTHS.audit, rows: audit });
  const groups = groupsTable(summary, project);
  if (groups) sheets.push({ name: 'Grupos', widths: WIDTHS.groups, rows: groups });
  const precision = precisionTable(summary);
  if (precision) sheets.push({ name: 'Precisión', widths: WIDTHS.precision, rows: precision });

  options.onProgress?.(0, summary.rows.length);
  return new XlsxPackage(new Date(options.now)).write(sheets, options.pace);
}
