// Local segmentation: Cellpose on this computer proposes the cells; fragments much smaller
// than the typical cell are dropped. In local mode every candidate becomes a detection.

import type { Detection, LocalModelRecord } from '../projects/types';
import { errorMessage, interfaceError, toCodedError } from '../ground/errors';
import { encodeHeader, invoke, IS_DESKTOP } from '../ground/channel';
import { formatInt } from '../ground/format';
import { makeId } from '../ground/ids';
import { LOCAL_MODEL_DESKTOP_ONLY } from '../settings/cellposeCheck';
import { LocalModelError, type SegmentationCandidate, type SegmentationResult } from './context';

export interface CandidateSet {
  candidates: SegmentationCandidate[];
  dropped: number;
}

const MIN_FRAGMENT_AREA = 20;
const FRAGMENT_SHARE = 0.15;
// Failures that mean the local model cannot run here at all, not that one image failed.
const UNUSABLE = ['no se pudo ejecutar python', 'no module named', 'solo funciona en la app de escritorio'];

/** Runs the native segmentation on the image bytes; rejects with the native failure text. */
export async function cellposeSegment(
  bytes: ArrayBuffer | Uint8Array,
  settings: Pick<LocalModelRecord, 'python' | 'model' | 'diameter' | 'useGpu'>,
): Promise<SegmentationResult> {
  if (!IS_DESKTOP) throw interfaceError(LOCAL_MODEL_DESKTOP_ONLY);
  return invoke<SegmentationResult>('cellpose_segment', bytes, {
    headers: {
      'x-python': encodeHeader(settings.python),
      'x-model': encodeHeader(settings.model),
      'x-diameter': encodeHeader(String(settings.diameter)),
      'x-gpu': settings.useGpu ? '1' : '0',
    },
  });
}

/** A segmentation failure as the run sees it: the local model unusable, or one image failed. */
export function segmentationError(err: unknown): Error {
  const message = errorMessage(err);
  const lower = message.toLowerCase();
  if (UNUSABLE.some((needle) => lower.includes(needle))) return new LocalModelError(message);
  return toCodedError(err);
}

export function candidatesFrom(result: SegmentationResult): CandidateSet {
  const { cells, width, height } = result;
  if (cells.length === 0) return { candidates: [], dropped: 0 };
  const areas = cells.map((c) => c.area).sort((a, b) => a - b);
  const threshold = Math.max(MIN_FRAGMENT_AREA, FRAGMENT_SHARE * areas[Math.floor(areas.length / 2)]);
  const kept = cells.filter((c) => c.area >= threshold);
  return {
    candidates: kept.map((c, i) => ({ id: i + 1, x: c.x / width, y: c.y / height, w: c.w / width, h: c.h / height, area: c.area })),
    dropped: cells.length - kept.length,
  };
}

export function fragmentSentence(dropped: number): string | undefined {
  if (dropped <= 0) return undefined;
  const what = dropped === 1 ? '1 fragmento muy chico' : `${formatInt(dropped)} fragmentos muy chicos`;
  return `Cellpose encontró ${what} (menos del 15 % del área mediana); ${dropped === 1 ? 'no se contó' : 'no se contaron'}.`;
}

export function localDetections(candidates: readonly SegmentationCandidate[], labelId: string): Detection[] {
  return candidates.map((c) => ({ id: makeId('d_'), shape: 'ellipse', x: c.x, y: c.y, w: c.w, h: c.h, labelId, source: 'ai' }));
}
