// The outside world of a run's detections: provider calls through the relay, pictures
// from the stored files, Cellpose through the native command. Tests install their own.

import { storageApi } from '../projects/storageApi';
import type { DisplaySettings } from '../projects/types';
import { callModel } from '../providers/modelFallback';
import type { DetectionIO } from './context';
import { exampleCrop, imageForAI, pictureCache, tileForAI } from './imagePrep';
import { cellposeSegment } from './local';
import { numberedPicture } from './numbered';

export interface IOOptions {
  projectsDir: string;
  projectId: string;
  /** Display adjustments for the pictures and crops sent; none for the numbered pictures. */
  display?: DisplaySettings;
}

export function createDetectionIO({ projectsDir, projectId, display }: IOOptions): DetectionIO {
  const cache = pictureCache();
  return {
    callModel,
    picture: (imageId, region) =>
      region ? tileForAI(cache, projectId, imageId, region, display) : imageForAI(cache, projectId, imageId, display),
    crop: (example) => exampleCrop(cache, projectId, example.imageId, example, display),
    numbered: async (imageId, view, candidates) => {
      const { picture, width, height } = await cache.get(projectId, imageId);
      return numberedPicture(picture, width, height, view, candidates);
    },
    segment: async (imageId, local) => {
      const png = await storageApi.readImage(projectsDir, projectId, imageId);
      return cellposeSegment(await png.arrayBuffer(), local);
    },
    release: (imageId) => cache.forget(projectId, imageId),
  };
}

let factory: (options: IOOptions) => DetectionIO = createDetectionIO;

/** Replaces how runs reach the outside world; returns the function that puts the real one back. */
export function installDetectionIO(next: (options: IOOptions) => DetectionIO): () => void {
  factory = next;
  return () => {
    factory = createDetectionIO;
  };
}

export function detectionIO(options: IOOptions): DetectionIO {
  return factory(options);
}
