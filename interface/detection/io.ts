// The outside world of a run's detections: provider calls through the relay, pictures
// from the stored files, Cellpose through the native command. The store holds the factory
// (`detectionIO`), so a test's store can hold one of its own.

import { storageApi } from '../projects/storageApi';
import { IS_DESKTOP } from '../ground/channel';
import type { DisplaySettings } from '../projects/types';
import { callModel } from '../providers/modelFallback';
import type { DetectionIO } from './context';
import { exampleCrop, imageForAI, pictureCache, tileForAI, type PixelRect, type PreparedImage } from './imagePrep';
import { cellposeSegment } from './local';
import { nativePreparer } from './nativePrep';
import { numberedPicture } from './numbered';
import { workerPictures, workersAvailable, type PicturePreparer } from './workerPictures';

export interface IOOptions {
  projectsDir: string;
  projectId: string;
  /** Display adjustments for the pictures and crops sent; none for the numbered pictures. */
  display?: DisplaySettings;
}

const PREPARE_LANES = 2;

/** Runs tasks in the order given, at most `lanes` at once. */
export function limiter(lanes: number) {
  let running = 0;
  const waiting: (() => void)[] = [];
  return <T>(task: () => Promise<T>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      const start = () => {
        running += 1;
        task()
          .then(resolve, reject)
          .finally(() => {
            running -= 1;
            waiting.shift()?.();
          });
      };
      if (running < lanes) start();
      else waiting.push(start);
    });
}

export function createDetectionIO({ projectsDir, projectId, display }: IOOptions): DetectionIO {
  const cache = pictureCache();
  // Pictures are prepared in the order asked, two at a time: workers encode them away from
  // the page's thread, and a short queue keeps ahead of the requests in flight without
  // piling up encoded tiles.
  const prepared = new Map<string, Promise<PreparedImage>>();
  const lanes = limiter(PREPARE_LANES);
  const key = (imageId: string, region?: PixelRect) => (region ? `${imageId}@${region.x},${region.y},${region.w},${region.h}` : `${imageId}@`);
  const onPage: PicturePreparer = {
    picture: (imageId, region) => (region ? tileForAI(cache, projectId, imageId, region, display) : imageForAI(cache, projectId, imageId, display)),
    release: (imageId) => cache.forget(projectId, imageId),
  };
  // The native side prepares pictures on its own cores where there is one; the page's
  // workers (or the page itself) are the browser's way.
  const native = IS_DESKTOP ? nativePreparer(projectsDir, projectId, display) : undefined;
  const pictures: PicturePreparer = native
    ? { picture: native.picture, release: () => undefined }
    : workersAvailable()
      ? workerPictures(projectsDir, projectId, display, onPage)
      : onPage;
  const enqueue = (imageId: string, region?: PixelRect): Promise<PreparedImage> => lanes(() => pictures.picture(imageId, region));
  return {
    callModel,
    picture: (imageId, region) => {
      const k = key(imageId, region);
      const ready = prepared.get(k);
      prepared.delete(k);
      return ready ?? enqueue(imageId, region);
    },
    warm: (imageId, regions) => {
      for (const region of regions) {
        const k = key(imageId, region);
        if (prepared.has(k)) continue;
        const next = enqueue(imageId, region);
        // Its failure belongs to whoever asks for the picture; a warm-up alone reports nothing.
        next.catch(() => undefined);
        prepared.set(k, next);
      }
    },
    crop: (example) => (native ? native.crop(example.imageId, example) : exampleCrop(cache, projectId, example.imageId, example, display)),
    numbered: async (imageId, view, candidates) => {
      const { picture, width, height } = await cache.get(projectId, imageId);
      return numberedPicture(picture, width, height, view, candidates);
    },
    segment: async (imageId, local) => {
      const png = await storageApi.readImage(projectsDir, projectId, imageId);
      return cellposeSegment(await png.arrayBuffer(), local);
    },
    close: () => native?.cancel(),
    projectGone: async () => (await storageApi.readVersion(projectsDir, projectId)).gone === true,
    release: (imageId) => {
      pictures.release(imageId);
      for (const k of [...prepared.keys()]) if (k.startsWith(`${imageId}@`)) prepared.delete(k);
    },
  };
}
