// The project record as it is kept in the store and written to project.json.
// Optional keys may be absent; unknown keys survive a load and a save.

import type { ProviderId } from '../providers/catalog';

export type Shape = 'ellipse' | 'rect';

/** A box in fractions 0..1 of the image's width and height. */
export interface Box {
  shape: Shape;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Label {
  id: string;
  name: string;
  color: string;
  description: string;
}

export interface ExampleMark extends Box {
  id: string;
  labelId: string;
  note?: string;
}

/** The keys an image import sets, shared by training and analysis images. */
export interface ImportedImage {
  id: string;
  name: string;
  width: number;
  height: number;
  format?: string;
  bitDepth?: number;
  channels?: number;
  channelNames?: string[];
  pixelSizeUm?: number;
}

export interface TrainingImage extends ImportedImage {
  marks: ExampleMark[];
  addedAt: number;
  fromAnalysisId?: string;
}

export interface PromptVersion {
  id: string;
  name: string;
  createdAt: number;
  about: string;
  rules: string;
  /** The labels' names and descriptions when saved (`labelCriteria`): the criteria the AI reads with the texts. */
  criteria?: string;
}

export interface Prompt {
  about: string;
  rules: string;
  versions: PromptVersion[];
  baseVersionId?: string;
}

export type ImageStatus = 'pending' | 'running' | 'done' | 'error';
export type AnalysisStatus = 'draft' | 'running' | 'paused' | 'done' | 'cancelled';
export type DetectionMode = 'cloud' | 'hybrid' | 'local';

export interface Detection extends Box {
  id: string;
  labelId: string;
  source: 'ai' | 'manual';
  confidence?: number;
  deleted?: boolean;
  reviewed?: boolean;
  aiLabelId?: string;
}

export interface ReferenceMark extends Box {
  id: string;
  labelId: string;
}

export interface ReferenceCount {
  marks: ReferenceMark[];
  complete: boolean;
  by?: string;
  at?: number;
}

export interface HemocytometerGrid {
  box: { x: number; y: number; w: number; h: number };
  squares: number[];
  dilution: number;
  liveLabelIds: string[];
}

export interface AnalysisImage extends ImportedImage {
  status: ImageStatus;
  detections: Detection[];
  error?: string;
  issues?: string[];
  durationMs?: number;
  well?: string;
  /** Per-image data keyed by field names the user typed: read with own-key checks only. */
  meta?: Record<string, string>;
  reference?: ReferenceCount;
  hemocytometer?: HemocytometerGrid;
  sentToTraining?: boolean;
}

export type AuditAction =
  | 'add'
  | 'delete'
  | 'restore'
  | 'relabel'
  | 'move'
  | 'resize'
  | 'paste'
  | 'undo'
  | 'redo'
  | 'well'
  | 'hemocytometer'
  | 'lock'
  | 'meta'
  | 'review'
  | 'reference';

export interface AuditEntry {
  action: AuditAction;
  at: number;
  user: string;
  imageId?: string;
  detectionId?: string;
  from?: string;
  to?: string;
}

export interface TokenUsage {
  calls: number;
  inputTokens: number;
  outputTokens: number;
}

export interface ModelPrice {
  input: number;
  output: number;
}

export interface TilingSettings {
  mode: 'auto' | 'off' | 'fixed';
  tileSize: number;
  overlap: number;
}

export interface ChannelDisplay {
  name: string;
  visible: boolean;
  min: number;
  max: number;
  gamma: number;
}

export type Lut = 'gray' | 'red' | 'green' | 'blue' | 'cyan' | 'magenta' | 'yellow' | 'fire' | 'inferno';

export interface DisplaySettings {
  channels: [ChannelDisplay, ChannelDisplay, ChannelDisplay];
  lut: Lut | null;
  invert: boolean;
  applyToAI: boolean;
}

export interface LocalModelRecord {
  python: string;
  model: string;
  diameter: number;
  useGpu: boolean;
  verified?: string;
}

/** An example mark as it was when a run first started: later edits of the training set leave it alone. */
export interface FrozenExample extends Box {
  markId: string;
  imageId: string;
  labelId: string;
}

export interface RunConfig {
  tiling: TilingSettings;
  display?: DisplaySettings;
  local?: LocalModelRecord;
  exampleMarkIds?: string[];
  examples?: FrozenExample[];
  temperature?: number;
}

export interface PlateLayout {
  format: 96 | 384;
}

export interface AnalysisLock {
  at: number;
  by: string;
}

export interface Analysis {
  id: string;
  name: string;
  createdAt: number;
  status: AnalysisStatus;
  images: AnalysisImage[];
  provider?: ProviderId;
  model?: string;
  promptVersionName?: string;
  promptSnapshot?: string;
  labelsSnapshot?: Label[];
  exampleCount?: number;
  mode?: DetectionMode;
  price?: ModelPrice;
  startedAt?: number;
  usage?: TokenUsage;
  runConfig?: RunConfig;
  modelsUsed?: string[];
  durationMs?: number;
  finishedAt?: number;
  costCapUsd?: number;
  /** US$ spent, summed call by call at the price of the model that answered each call. */
  spentUsd?: number;
  plate?: PlateLayout;
  locked?: AnalysisLock;
  audit?: AuditEntry[];
}

export interface JournalEntry {
  id: string;
  at: number;
  by?: string;
  text: string;
  key?: string;
  from?: number;
  to?: number;
  note?: true;
}

export interface ProjectContext {
  notes: string;
  journal: JournalEntry[];
}

export interface Evidence {
  page?: number;
  quote?: string;
}

export type ExtractedItemKind = 'context' | 'sample' | 'staining' | 'imaging' | 'label' | 'rule' | 'exclusion' | 'quantitative' | 'other';

export interface ExtractedItem {
  id: string;
  kind: ExtractedItemKind;
  title: string;
  text: string;
  labelName?: string;
  evidence: Evidence[];
  appliedTo?: string[];
}

export interface DocumentExtraction {
  title?: string;
  authors?: string[];
  year?: number;
  journal?: string;
  doi?: string;
  summary?: string;
  items: ExtractedItem[];
  provider: string;
  model: string;
  at: number;
  usage: TokenUsage;
}

export interface DocumentQuery {
  id: string;
  question: string;
  items: ExtractedItem[];
  at: number;
  usage: TokenUsage;
  /** Who answered: each query is priced at its own model. Absent in older records. */
  provider?: string;
  model?: string;
}

export interface ProjectDocument {
  id: string;
  name: string;
  sizeBytes: number;
  pages?: number;
  addedAt: number;
  status: 'pending' | 'analyzing' | 'done' | 'error';
  error?: string;
  extraction?: DocumentExtraction;
  queries?: DocumentQuery[];
}

export interface Project {
  id: string;
  name: string;
  description: string;
  provider: ProviderId;
  model: string;
  createdAt: number;
  updatedAt: number;
  labels: Label[];
  trainingImages: TrainingImage[];
  prompt: Prompt;
  analyses: Analysis[];
  documents?: ProjectDocument[];
  context?: ProjectContext;
  detectionMode?: DetectionMode;
  localLabelId?: string;
  tiling?: TilingSettings;
  display?: DisplaySettings;
  metaFields?: string[];
  pixelSizeUm?: number;
  schemaVersion?: number;
}

/** One row of the projects list; computed, never stored. */
export interface ProjectSummary {
  id: string;
  name: string;
  description: string;
  provider: ProviderId;
  model: string;
  updatedAt: number;
  exampleCount: number;
  analysisCount: number;
}

export interface NewProjectInput {
  name: string;
  description: string;
  provider: ProviderId;
  model: string;
}
