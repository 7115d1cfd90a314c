export { type Cell, type Row, type Table, csvCell, guardFormula, round1, round3, roundHalfUp, roundUsd } from './cells';
export { buildCsv } from './csv';
export { BASE_NAME_LIMIT, cutCodePoints, exportBaseName, safeFileName, uniqueImageNames } from './names';
export { buildPdfReport, pdfText } from './pdf';
export { type ExportReportOptions, type ReportKind, REPORT_FILES, buildReport, exportReport } from './report';
export {
  DETECTION_MODE_TEXT, type ReportOptions, effectivePrice, formatReportDateTime, metaColumns, perImageTable, runSettingsRows,
  summaryTable, traceTable,
} from './tables';
export { type WorkbookOptions, buildWorkbook } from './workbook';
