import '../app/storeForTests.testkit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, refuse } from '../ground/channel.testkit';
import { decoderFor, formatOf, isImageName } from './extensions';
import { toCodedError } from '../ground/errors';
import { IMAGE_MAX_BYTES, sizeText } from './sizeLimit';
import { sourcesFromFiles, sourcesFromPaths } from './sources';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule()));

const decode = vi.hoisted(() => ({ decodeImageFile: vi.fn(), canvasToBlob: vi.fn() }));
vi.mock('./decode', async (original) => ({ ...(await original<typeof import('./decode')>()), ...decode }));

const { importImages } = await import('./importImages');
const { decodeRaw, RAW_DESKTOP_ONLY } = await import('./decode');
const { getImageUrl, thumbnailUrl } = await import('./imageCache');

beforeEach(() => channel.reset());
afterEach(() => vi.clearAllMocks());

const TIFF_LE = [0x49, 0x49, 0x2a, 0x00];
const TIFF_BE = [0x4d, 0x4d, 0x00, 0x2a];
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const JPEG = [0xff, 0xd8, 0xff, 0xe0];

describe('which decoder reads a file', () => {
  it.each([
    { name: 'a TIFF by extension and bytes', file: 'a.TIF', bytes: TIFF_LE, decoder: 'tiff', format: 'tif' },
    { name: 'a big-endian TIFF named .tiff', file: 'a.tiff', bytes: TIFF_BE, decoder: 'tiff', format: 'tif' },
    { name: 'TIFF data saved as .png', file: 'scope.png', bytes: TIFF_LE, decoder: 'tiff', format: 'png' },
    { name: 'a PNG misnamed .tif', file: 'a.tif', bytes: PNG, decoder: 'web', format: 'tif' },
    { name: 'an unreadable .tif', file: 'a.tif', bytes: [1, 2, 3], decoder: 'tiff', format: 'tif' },
    { name: 'a JPEG', file: 'foto.JPEG', bytes: JPEG, decoder: 'web', format: 'jpg' },
    { name: 'a NEF, though TIFF inside', file: 'DSC_1.NEF', bytes: TIFF_LE, decoder: 'raw', format: 'raw' },
    { name: 'a DNG', file: 'x.dng', bytes: TIFF_BE, decoder: 'raw', format: 'raw' },
    {
      name: 'a WebP',
      file: 'x.webp',
      bytes: [...'RIFF']
        .map((c) => c.charCodeAt(0))
        .concat(
          [0, 0, 0, 0],
          [...'WEBP'].map((c) => c.charCodeAt(0)),
        ),
      decoder: 'web',
      format: 'webp',
    },
  ])('$name', ({ file, bytes, decoder, format }) => {
    expect(decoderFor(file, new Uint8Array(bytes))).toBe(decoder);
    expect(formatOf(file)).toBe(format);
  });

  it.each([
    { file: 'a.tif', ok: true },
    { file: 'b.Cr2', ok: true },
    { file: 'c.bmp', ok: true },
    { file: 'd.gif', ok: false },
    { file: 'notas.txt', ok: false },
    { file: 'png', ok: true },
    { file: 'e.png.zip', ok: false },
  ])('offers $file: $ok', ({ file, ok }) => {
    expect(isImageName(file)).toBe(ok);
  });
});

describe('sources', () => {
  it('keeps only image files from a drop and reads their bytes', async () => {
    const sources = sourcesFromFiles([new File([new Uint8Array([7, 8])], 'a.png'), new File(['x'], 'b.gif')]);
    expect(sources.map((s) => s.name)).toEqual(['a.png']);
    expect([...(await sources[0].read())]).toEqual([7, 8]);
  });

  it('names path sources by their last component and reads them natively', async () => {
    channel.answer('read_local_file', () => new Uint8Array([5]).buffer);
    const sources = sourcesFromPaths(['C:\\fotos\\x.TIFF', '/home/ana/y.nef', '/home/ana/notas.txt']);
    expect(sources.map((s) => s.name)).toEqual(['x.TIFF', 'y.nef']);
    expect([...(await sources[1].read())]).toEqual([5]);
    expect(channel.invoke).toHaveBeenCalledWith('read_local_file', { path: '/home/ana/y.nef', maxBytes: IMAGE_MAX_BYTES });
  });

  // 300 MiB on paper and no bytes behind it, like a sparse file: only its size may be asked.
  function hugeFile(name: string): File {
    const file = new File([], name);
    Object.defineProperty(file, 'size', { value: 300 * 1024 * 1024 });
    file.arrayBuffer = vi.fn(async () => new ArrayBuffer(0));
    return file;
  }

  it('refuses a dropped picture over the limit by its size, before reading it', async () => {
    const file = hugeFile('lámina.tif');
    const [source] = sourcesFromFiles([file]);
    await expect(source.read()).rejects.toThrow('El archivo pesa 300 MB; se admiten hasta 256 MB');
    expect(file.arrayBuffer).not.toHaveBeenCalled();
  });

  it('passes the native refusal of a chosen picture over the limit on, worded without its code', async () => {
    channel.invoke.mockRejectedValueOnce(toCodedError('TOO_LARGE: El archivo pesa 300 MB; se admiten hasta 256 MB'));
    const [source] = sourcesFromPaths(['/home/ana/lámina.tif']);
    await expect(source.read()).rejects.toThrow(/^El archivo pesa 300 MB; se admiten hasta 256 MB$/);
  });

  it('reports a picture over the limit by its name and imports the rest', async () => {
    channel.invoke.mockResolvedValueOnce({ width: 3, height: 2, bitDepth: 8 });
    const big = hugeFile('lámina.tif');
    const result = await importImages('/r', 'p_1', sourcesFromFiles([big, new File([new Uint8Array([1])], 'a.png')]));
    expect(result.errors).toEqual(['lámina.tif: El archivo pesa 300 MB; se admiten hasta 256 MB']);
    expect(result.images.map((i) => i.name)).toEqual(['a.png']);
    expect(big.arrayBuffer).not.toHaveBeenCalled();
    expect(channel.invoke).toHaveBeenCalledTimes(1);
  });
});

describe('sizeText', () => {
  it.each([
    { bytes: 0, text: '0 bytes' },
    { bytes: 1023, text: '1023 bytes' },
    { bytes: 1025, text: '1,1 KB' },
    { bytes: 30 * 2 ** 20, text: '30 MB' },
    { bytes: 256 * 2 ** 20 + 1, text: '256,1 MB' },
    { bytes: 1.5 * 2 ** 30, text: '1,5 GB' },
  ])('$bytes bytes read "$text", as the native side writes them', ({ bytes, text }) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe('camera RAW', () => {
  it('sends the bytes with the encoded name and gives a PNG blob', async () => {
    channel.answer('decode_raw', () => new Uint8Array([1, 2]).buffer);
    const blob = await decodeRaw('año 1.CR2', new Uint8Array([9]));
    expect(blob.type).toBe('image/png');
    expect(channel.invoke).toHaveBeenCalledWith('decode_raw', new Uint8Array([9]), { headers: { 'x-name': 'a%C3%B1o%201.CR2' } });
  });

  it('refuses outside the desktop before sending anything', async () => {
    channel.transport = 'browser';
    await expect(decodeRaw('a.nef', new Uint8Array())).rejects.toThrow(RAW_DESKTOP_ONLY);
    expect(channel.invoke).not.toHaveBeenCalled();
  });
});

describe('importImages', () => {
  const source = (name: string, fail?: string) => ({
    name,
    read: async () => {
      if (fail) throw fail;
      return new Uint8Array([1]);
    },
  });

  it('stores each image as PNG, records what it learned and reports failures alone', async () => {
    decode.decodeImageFile.mockImplementation(async (name: string) => {
      if (name.endsWith('.cr2')) throw new Error('No se pudo revelar el RAW');
      return { canvas: { width: 30, height: 20 }, bitDepth: 8 };
    });
    const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });
    decode.canvasToBlob.mockResolvedValue(png);
    // The native side leaves every file to the page here; the page draws no TIFF of its own.
    channel.reset({ import_image: refuse('FALLBACK: no se pudo leer'), write_image: () => null });
    const progress: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:new');

    const { images, errors } = await importImages(
      '/datos',
      'p_1',
      [source('a.tif'), source('b.cr2'), source('c.jpeg'), source('d.png', 'lectura fallida')],
      (done, total) => progress.push(`${done}/${total}`),
    );

    expect(images).toEqual([{ id: expect.stringMatching(/^img_/), name: 'c.jpeg', width: 30, height: 20, format: 'jpg', bitDepth: 8 }]);
    expect(errors).toEqual(['a.tif: no se pudo leer', 'b.cr2: No se pudo revelar el RAW', 'd.png: lectura fallida']);
    expect(decode.decodeImageFile.mock.calls.map(([name]) => name)).toEqual(['b.cr2', 'c.jpeg']);
    expect(progress).toEqual(['1/4', '2/4', '3/4', '4/4']);
    const writes = channel.invoke.mock.calls.filter(([command]) => command === 'write_image');
    expect(writes.map(([, , options]) => options?.headers)).toEqual(
      images.map((image) => ({
        'x-root': '%2Fdatos',
        'x-project': 'p_1',
        'x-image': image.id,
      })),
    );
    expect([...(writes[0][1] as Uint8Array)]).toEqual([137, 80, 78, 71]);
    expect(await getImageUrl('p_1', images[0].id)).toBe('blob:new');
    expect(channel.invoke.mock.calls.some(([command]) => command === 'read_image')).toBe(false);
  });

  it('reports a write failure with the native text and records nothing', async () => {
    decode.decodeImageFile.mockResolvedValue({ canvas: { width: 1, height: 1 }, bitDepth: 8 });
    decode.canvasToBlob.mockResolvedValue(new Blob([new Uint8Array([1])]));
    channel.reset({ import_image: refuse('FALLBACK: prueba'), write_image: refuse('Identificador inválido: x') });
    expect(await importImages('/d', 'p_1', [source('a.png')])).toEqual({ images: [], errors: ['a.png: Identificador inválido: x'] });
  });

  it('stops at a gone answer: the files after it are not tried, and the result says the project is gone', async () => {
    decode.decodeImageFile.mockResolvedValue({ canvas: { width: 1, height: 1 }, bitDepth: 8 });
    decode.canvasToBlob.mockResolvedValue(new Blob([new Uint8Array([1])]));
    channel.reset({ import_image: refuse('FALLBACK: prueba'), write_image: refuse('GONE: no está la carpeta del proyecto') });
    const sources = ['a.png', 'b.png', 'c.png', 'd.png', 'e.png'].map((name) => source(name));
    const result = await importImages('/d', 'p_1', sources);
    expect(result.gone).toBe(true);
    expect(result.images).toEqual([]);
    // Two files are in work at once: at most the two first meet the answer.
    expect(channel.invoke.mock.calls.filter(([command]) => command === 'write_image').length).toBeLessThanOrEqual(2);
  });

  it('imports natively in one call per file: by path when known, else with the bytes, with its progress and thumbnail', async () => {
    const thumbnail = btoa(String.fromCharCode(...PNG));
    channel.answer('import_image', (args: unknown) => {
      if (args instanceof Uint8Array) return { width: 8, height: 4, bitDepth: 8 };
      const { path, job, image } = args as { path: string; job: string; image: string };
      if (path.endsWith('roto.tif')) throw 'El archivo TIFF no tiene imágenes';
      // Another job's events move nothing.
      channel.emit('pixels-progress', { job: 'otro', image, share: 0.9 });
      channel.emit('pixels-progress', { job, image, share: 0.5 });
      return { width: 4096, height: 2048, bitDepth: 16, channels: 2, channelNames: ['DAPI', 'GFP'], pixelSizeUm: 0.325, thumbnail };
    });
    const progress: string[] = [];
    const { images, errors } = await importImages(
      '/datos',
      'p_1',
      [
        {
          name: 'campo.tif',
          path: '/fotos/campo.tif',
          read: async () => {
            throw 'no se lee en la página';
          },
        },
        { name: 'roto.tif', path: '/fotos/roto.tif', read: async () => new Uint8Array() },
        source('suelta.png'),
      ],
      (done, total) => progress.push(`${done}/${total}`),
    );

    expect(images).toEqual([
      {
        id: expect.stringMatching(/^img_/),
        name: 'campo.tif',
        width: 4096,
        height: 2048,
        format: 'tif',
        bitDepth: 16,
        channels: 2,
        channelNames: ['DAPI', 'GFP'],
        pixelSizeUm: 0.325,
      },
      { id: expect.stringMatching(/^img_/), name: 'suelta.png', width: 8, height: 4, format: 'png', bitDepth: 8 },
    ]);
    expect(errors).toEqual(['roto.tif: El archivo TIFF no tiene imágenes']);
    expect(progress).toEqual(['0.5/3', '1/3', '2/3', '3/3']);
    expect(channel.listening('pixels-progress')).toBe(0);
    const calls = channel.invoke.mock.calls;
    const job = (calls[0][1] as { job: string }).job;
    expect(job).toMatch(/^import_/);
    expect(calls[0]).toEqual(['import_image', { root: '/datos', project: 'p_1', image: images[0].id, path: '/fotos/campo.tif', job }]);
    const bytesCall = calls.find(([, args]) => args instanceof Uint8Array)!;
    expect(bytesCall[2]?.headers).toEqual({
      'x-root': '%2Fdatos',
      'x-project': 'p_1',
      'x-image': images[1].id,
      'x-name': 'suelta.png',
      'x-job': job,
    });
    expect(thumbnailUrl('p_1', images[0].id)).toMatch(/^blob:/);
    expect(thumbnailUrl('p_1', images[1].id)).toBeUndefined();
    expect(decode.decodeImageFile).not.toHaveBeenCalled();
  });
});
