export {
  type AccuracyMode, type AccuracyOptions, type AccuracyReport, type ComparisonShape, type ConfusionMap,
  type CountMap, type ImageAccuracy, type LabelAccuracy, type MatchPair, type MatchResult,
  DEFAULT_ACCURACY_OPTIONS, accuracySentence, boxIou, centerInside, comparisonShapes, imageAccuracy, matchShapes,
  pearson, referenceAccuracy,
} from './accuracy';
export { type Calibration, densityPerMm2, effectivePixelSizeUm, imageAreaMm2 } from './calibration';
export {
  type AnalysisComparison, type ImageComparison, type LabelComparison, type TotalsComparison, type TraceDiff,
  compareAnalyses,
} from './compare';
export { DELETED_LABEL_NAME, NO_LABEL, NO_LABEL_ID, NO_LABEL_NAME, deletedLabel } from './labels';
export {
  type AnalysisSummary, type AnalysisTrace, type HistogramBin, type LabelQuality, type LabelTotal,
  type SummaryQuality, type SummaryRow,
  countForLabel, countHistogram, hasResults, niceStep, summarizeAnalysis, summaryLabels,
} from './summary';
