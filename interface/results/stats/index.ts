export { mean, median, sampleSd, sem, variance } from './descriptive';
export { betaContinuedFraction, fUpperP, logGamma, regularizedBeta, studentTwoSidedP } from './distributions';
export {
  type AnovaResult,
  type PairwiseResult,
  type WelchResult,
  formatP,
  holmAdjust,
  oneWayAnova,
  pairwiseWelch,
  significanceStars,
  welchTest,
} from './hypothesis';
export { DEFAULT_META_FIELDS, compareNatural, distinctMetaValues, findReplicateField, metaValue, projectMetaFields } from './meta';
export {
  type CrossCell,
  type CrossTable,
  type ExperimentalUnit,
  type ExperimentalUnitKind,
  type GroupOptions,
  type GroupStats,
  type Grouping,
  type Metric,
  type StatsRow,
  type StatsSummary,
  type TestChoice,
  MISSING_GROUP,
  chooseTest,
  crossTable,
  findControlIndex,
  groupRows,
  groupStats,
  metricKey,
  metricTitle,
  metricUnit,
  metricValue,
  parseMetricKey,
  pickGroupField,
} from './groups';
