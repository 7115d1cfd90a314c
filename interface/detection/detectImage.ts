// Detection of one image in the analysis's mode: the vision model alone (cloud), Cellpose
// alone (local), or Cellpose's candidates classified by the model (hybrid).

import { classifyCandidates } from './classify';
import { detectCloud } from './cloud';
import { zeroUsage, type DetectionContext, type DetectionResult, type SegmentationResult } from './context';
import { imageSizeOf } from './estimate';
import { candidatesFrom, fragmentSentence, localDetections, segmentationError } from './local';
import { planTiles } from './tiling';

export async function detectImage(ctx: DetectionContext, imageId: string): Promise<DetectionResult> {
  if (ctx.mode === 'cloud') return detectCloud(ctx, imageId);
  let segmentation: SegmentationResult;
  try {
    segmentation = await ctx.io.segment(imageId, ctx.local);
  } catch (err) {
    throw segmentationError(err);
  }
  const { candidates, dropped } = candidatesFrom(segmentation);
  const fragments = fragmentSentence(dropped);
  const leading = fragments ? [fragments] : [];
  if (ctx.mode === 'local') {
    // The context guarantees a local label in local mode.
    return { detections: localDetections(candidates, ctx.localLabelId ?? ''), usage: zeroUsage(), issues: leading };
  }
  const size = imageSizeOf(ctx.project, imageId);
  const tiles = size ? planTiles(size.width, size.height, ctx.tiling) : [];
  const classified = await classifyCandidates(ctx, imageId, candidates, tiles, size);
  return { ...classified, issues: [...leading, ...classified.issues] };
}
