// Cloud detection of one image: the vision model finds and labels every cell, the whole
// image in one request or a large image as tiles, two tiles in flight.

import type { Detection } from '../projects/types';
import { issueMessages, MAX_ANSWER_DETECTIONS, mergeIssueCounts, newIssueCounts, parseDetections, sentImageSize, type IssueCounts } from './answer';
import { addUsage, askModel, zeroUsage, type DetectionContext, type DetectionResult } from './context';
import { imageSizeOf } from './estimate';
import { buildDetectionMessage } from './message';
import { mergeTileDetections, type TileResult } from './merge';
import type { TileDescriptor } from './prompt';
import { planTiles, type Tile } from './tiling';

export const TRUNCATED_IMAGE_MESSAGE = 'La respuesta se cortó: demasiadas células para una sola imagen. Usá mosaicos más chicos.';
export const TILE_WORKERS = 2;

interface OneRequest {
  detections: Detection[];
  stats: IssueCounts;
}

async function request(
  ctx: DetectionContext,
  imageId: string,
  tile: TileDescriptor | undefined,
  usage: DetectionResult['usage'],
): Promise<OneRequest> {
  const parts = await buildDetectionMessage({
    about: ctx.about,
    rules: ctx.rules,
    labels: ctx.labels,
    crops: ctx.crops,
    tile,
    picture: (t) => ctx.io.picture(imageId, t),
  });
  const answer = await askModel(ctx, parts, TRUNCATED_IMAGE_MESSAGE);
  addUsage(usage, answer.usage);
  const size = tile ? sentImageSize(tile.w, tile.h) : sentSizeOfWhole(ctx, imageId);
  return parseDetections(answer.text, ctx.labels, size);
}

function sentSizeOfWhole(ctx: DetectionContext, imageId: string) {
  const size = imageSizeOf(ctx.project, imageId);
  return size ? sentImageSize(size.width, size.height) : null;
}

function tilesOf(ctx: DetectionContext, imageId: string): Tile[] {
  const size = imageSizeOf(ctx.project, imageId);
  return size ? planTiles(size.width, size.height, ctx.tiling) : [];
}

/**
 * Starts preparing the first `count` pictures an image will send, so that encoding them
 * overlaps the requests in flight instead of delaying the next ones.
 */
export function warmImage(ctx: DetectionContext, imageId: string, count = Infinity): void {
  const tiles = tilesOf(ctx, imageId);
  ctx.io.warm?.(imageId, tiles.length <= 1 ? [undefined] : tiles.slice(0, count));
}

export async function detectCloud(ctx: DetectionContext, imageId: string): Promise<DetectionResult> {
  const usage = zeroUsage();
  const stats = newIssueCounts();
  const size = imageSizeOf(ctx.project, imageId);
  const tiles = tilesOf(ctx, imageId);
  warmImage(ctx, imageId, TILE_WORKERS);

  if (!size || tiles.length <= 1) {
    const one = await request(ctx, imageId, undefined, usage);
    return { detections: one.detections, usage, issues: issueMessages(one.stats), tiles: 1 };
  }

  const queue = [...tiles];
  const results: TileResult[] = [];
  let failure: { error: unknown } | undefined;
  const worker = async () => {
    while (queue.length > 0 && !failure) {
      const tile = queue.shift()!;
      // The tiles next in line are encoded while this one is asked; only a few, so a huge
      // photo never holds all its encoded tiles at once.
      ctx.io.warm?.(imageId, queue.slice(0, TILE_WORKERS));
      const descriptor: TileDescriptor = { ...tile, number: tile.index + 1, count: tiles.length, imageW: size.width, imageH: size.height };
      try {
        const one = await request(ctx, imageId, descriptor, usage);
        mergeIssueCounts(stats, one.stats);
        results.push({ tile, detections: one.detections });
      } catch (error) {
        failure ??= { error };
        return;
      }
    }
  };
  await Promise.all(Array.from({ length: TILE_WORKERS }, worker));
  // Finished tiles of a failed image are dropped; their usage was reported as they answered.
  if (failure) throw failure.error;
  // Each tile's answer is bounded; the image as a whole is bounded the same.
  let detections = mergeTileDetections(results, size.width, size.height);
  if (detections.length > MAX_ANSWER_DETECTIONS) {
    stats.overLimit += detections.length - MAX_ANSWER_DETECTIONS;
    detections = detections.slice(0, MAX_ANSWER_DETECTIONS);
  }
  return { detections, usage, issues: issueMessages(stats), tiles: tiles.length };
}
