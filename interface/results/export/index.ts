export { type Cell, type Row, type Table, csvCell, guardFormula, round1, round3, roundHalfUp, roundUsd } from './cells';
export { buildCsv } from './csv';
export { BASE_NAME_LIMIT, cutCodePoints, exportBaseName, safeFileName, uniqueImageNames } from './names';
export { buildPdfReport, pdfText } from './pdf';
export { type ExportReportOptions, type ReportKind, REPORT_FILES, buildReport, exportReport } from './report';
export {
  DETECTION_MODE_TEXT,
  type ReportOptions,
  effectivePrice,
  formatReportDateTime,
  metaColumns,
  perImageTable,
  runSettingsRows,
  summaryTable,
  traceTable,
} from './tables';
export { type WorkbookOptions, buildWorkbook } from './workbook';
export {
  type AnnotationFormat,
  type ExportAnnotationsOptions,
  type ExportFile,
  NO_SOURCES,
  buildAnnotationFile,
  exportAnnotations,
} from './annotations';
export { cocoText } from './coco';
export { FIGURE_FAILED, drawFigure, figureSize, renderFigure } from './figure';
export { geoJsonText } from './geojson';
export { hexToRgb, pixelBox, shapePolygon } from './geometry';
export { imageJRoi, roiFilesForImage } from './roi';
export { type AnnotationImage, type AnnotationShape, type ObjectType, annotationSourcesFromAnalysis, annotationSourcesFromTraining } from './sources';
