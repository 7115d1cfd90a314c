// Encodes the pictures a run sends away from the page's thread: the stored image is
// decoded once per image, each region is drawn, adjusted and encoded as JPEG here.

import { errorMessage, interfaceError } from '../ground/errors';
import { applyDisplayToPixels } from '../images/display/transform';
import { checkPictureHeader } from '../images/sizeLimit';
import type { DisplaySettings } from '../projects/types';
import { sentImageSize } from './answer';
import type { PrepareJob, PrepareReply } from './prepareProtocol';

// Only workers have it; the project's type library is the page's.
declare const FileReaderSync: { new (): { readAsDataURL(blob: Blob): string } };

const pictures = new Map<string, Promise<ImageBitmap>>();

function dataUrlOf(blob: Blob): string {
  return new FileReaderSync().readAsDataURL(blob);
}

class Unsupported extends Error {}

// A stored picture too large for the canvas is refused from its header before it is
// decoded. The frame header of a JPEG follows its metadata: within the first 256 KB.
async function decodeStored(bytes: Blob): Promise<ImageBitmap> {
  checkPictureHeader(new Uint8Array(await bytes.slice(0, 256 * 1024).arrayBuffer()));
  return createImageBitmap(bytes);
}

async function encode(bitmap: ImageBitmap, job: Extract<PrepareJob, { kind: 'picture' }>, display: DisplaySettings | undefined): Promise<string> {
  const source = job.source ?? { x: 0, y: 0, w: bitmap.width, h: bitmap.height };
  const { width, height } = sentImageSize(source.w, source.h);
  if (typeof OffscreenCanvas === 'undefined' || typeof FileReaderSync === 'undefined') throw new Unsupported('sin lienzo fuera de pantalla');
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d');
  if (!ctx || typeof canvas.convertToBlob !== 'function') throw new Unsupported('sin contexto 2D fuera de pantalla');
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(bitmap, source.x, source.y, source.w, source.h, 0, 0, width, height);
  if (display) {
    const pixels = ctx.getImageData(0, 0, width, height);
    applyDisplayToPixels(pixels.data, display);
    ctx.putImageData(pixels, 0, 0);
  }
  return dataUrlOf(await canvas.convertToBlob({ type: 'image/jpeg', quality: job.quality }));
}

async function handle(job: PrepareJob): Promise<PrepareReply> {
  if (job.kind === 'forget') {
    const gone = pictures.get(job.imageId);
    pictures.delete(job.imageId);
    void gone?.then(
      (b) => b.close(),
      () => undefined,
    );
    return { id: job.id, ok: true, dataUrl: '' };
  }
  let bitmap = pictures.get(job.imageId);
  if (!bitmap) {
    if (!job.bytes) throw interfaceError('Falta la imagen');
    bitmap = decodeStored(job.bytes);
    pictures.set(job.imageId, bitmap);
  }
  return { id: job.id, ok: true, dataUrl: await encode(await bitmap, job, job.display) };
}

self.onmessage = (e: MessageEvent<PrepareJob>) => {
  const job = e.data;
  handle(job).then(
    (reply) => self.postMessage(reply),
    (err: unknown) => {
      if (job.kind === 'picture') pictures.delete(job.imageId);
      const reply: PrepareReply = { id: job.id, ok: false, error: errorMessage(err) };
      if (err instanceof Unsupported) reply.unsupported = true;
      self.postMessage(reply);
    },
  );
};
