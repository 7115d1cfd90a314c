// Pictures of a run prepared by two workers, each image on one worker so that it is decoded
// once. Where workers or off-screen canvases are missing, the page prepares them itself.

import { storageApi } from '../projects/storageApi';
import type { DisplaySettings } from '../projects/types';
import { dataUrlParts, IMAGE_QUALITY, type PixelRect, type PreparedImage } from './imagePrep';
import type { PrepareJob, PrepareReply } from './prepareProtocol';
import { interfaceError } from '../ground/errors';

const WORKERS = 2;
const WORKER_FAILED = 'No se pudo preparar la imagen';

export interface PicturePreparer {
  picture: (imageId: string, region?: PixelRect) => Promise<PreparedImage>;
  release: (imageId: string) => void;
}

export function workersAvailable(): boolean {
  return typeof Worker !== 'undefined' && typeof OffscreenCanvas !== 'undefined' && 'convertToBlob' in OffscreenCanvas.prototype;
}

interface Lane {
  worker: Worker;
  images: Set<string>;
  pending: Map<number, { resolve: (r: PreparedImage) => void; reject: (e: Error) => void }>;
}

/**
 * `fallback` prepares a picture on the page; it takes over for good when a worker cannot
 * start or reports that it cannot draw off screen.
 */
export function workerPictures(
  projectsDir: string,
  projectId: string,
  display: DisplaySettings | undefined,
  fallback: PicturePreparer,
): PicturePreparer {
  const lanes: Lane[] = [];
  // Per image: its lane, and when its file has gone to that lane (later jobs follow it).
  const images = new Map<string, { lane: Lane; sent: Promise<void> }>();
  let broken = false;
  let nextId = 1;

  const startLane = (): Lane => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./prepareWorker.ts', import.meta.url), { type: 'module' });
    } catch (err) {
      broken = true;
      throw err;
    }
    const lane: Lane = { worker, images: new Set(), pending: new Map() };
    worker.onmessage = (e: MessageEvent<PrepareReply>) => {
      const reply = e.data;
      const waiting = lane.pending.get(reply.id);
      lane.pending.delete(reply.id);
      if (!waiting) return;
      if (reply.ok) return waiting.resolve(dataUrlParts(reply.dataUrl));
      if (reply.unsupported) broken = true;
      waiting.reject(interfaceError(reply.error));
    };
    worker.onerror = () => {
      broken = true;
      for (const p of lane.pending.values()) p.reject(interfaceError(WORKER_FAILED));
      lane.pending.clear();
    };
    lanes.push(lane);
    return lane;
  };
  // A new image goes to the lane with fewer images; it stays there, where its picture is decoded.
  const newLane = (): Lane => (lanes.length < WORKERS ? startLane() : lanes.reduce((a, b) => (b.images.size < a.images.size ? b : a)));
  const post = (lane: Lane, job: PrepareJob) =>
    new Promise<PreparedImage>((resolve, reject) => {
      lane.pending.set(job.id, { resolve, reject });
      lane.worker.postMessage(job);
    });

  const onWorker = async (imageId: string, region: PixelRect | undefined): Promise<PreparedImage> => {
    const job = { kind: 'picture' as const, imageId, source: region, quality: IMAGE_QUALITY, display };
    const known = images.get(imageId);
    if (known) {
      await known.sent;
      return post(known.lane, { ...job, id: nextId++ });
    }
    const lane = newLane();
    let markSent = () => undefined as void;
    images.set(imageId, { lane, sent: new Promise<void>((r) => (markSent = r)) });
    lane.images.add(imageId);
    try {
      const bytes = await storageApi.readImage(projectsDir, projectId, imageId);
      const answer = post(lane, { ...job, id: nextId++, bytes });
      markSent();
      return await answer;
    } finally {
      markSent();
    }
  };

  return {
    picture: async (imageId, region) => {
      if (broken) return fallback.picture(imageId, region);
      try {
        return await onWorker(imageId, region);
      } catch {
        // The page tries once more. If it succeeds, the workers cannot do this job in this
        // web view and the page takes over for good; if it fails too (a missing file), its
        // failure is the image's.
        const picture = await fallback.picture(imageId, region);
        broken = true;
        return picture;
      }
    },
    release: (imageId) => {
      fallback.release(imageId);
      const known = images.get(imageId);
      if (!known) return;
      images.delete(imageId);
      known.lane.images.delete(imageId);
      known.lane.worker.postMessage({ kind: 'forget', id: nextId++, imageId } satisfies PrepareJob);
    },
  };
}
