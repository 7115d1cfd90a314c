import { describe, expect, it } from 'vitest';
import { decodeImageFile, TIFF_DESKTOP_ONLY } from './decode';
import { jpegHeadersDeclaring, progressiveJpegDeclaring } from './hostileFiles.testkit';
import { checkPictureHeader, declaredPictureSize, pictureSizeRefusal } from './sizeLimit';
import { buildTiff, greyPage } from './tiffFixtures.testkit';

/** A PNG signature and header declaring `width` × `height`; nothing after it is read. */
function pngDeclaring(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(69);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes.set([8, 6], 24);
  return bytes;
}

/** A JPEG start, an application segment, and a baseline frame header declaring `width` × `height`. */
function jpegDeclaring(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc0, 0, 11, 8, 0, 0, 0, 0, 1, 1, 0x11, 0, 0xff, 0xd9]);
  const view = new DataView(bytes.buffer);
  view.setUint16(13, height);
  view.setUint16(15, width);
  return bytes;
}

describe('pictures beyond what the canvas draws', () => {
  it.each([
    [65535, 65535, 4, 'La imagen mide 65535 × 65535 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)'],
    [40000, 2, 4, 'La imagen mide 40000 × 2 píxeles; se admiten hasta 32767 píxeles por lado'],
    [14000, 14000, 24, 'La imagen necesita 4,4 GB de memoria para leerse; se admiten hasta 1 GB'],
    [16384, 16384, 4, undefined],
  ])('%i × %i with %i bytes a pixel', (width, height, bytes, refusal) => {
    expect(pictureSizeRefusal(width, height, bytes)).toBe(refusal);
  });

  it('reads the sizes from PNG and JPEG headers', () => {
    expect(declaredPictureSize(pngDeclaring(65535, 65535))).toEqual({ width: 65535, height: 65535, sampleBytes: 4 });
    expect(declaredPictureSize(jpegDeclaring(20000, 300))).toEqual({ width: 20000, height: 300, sampleBytes: 4 });
    expect(declaredPictureSize(progressiveJpegDeclaring(16384, 10922))).toMatchObject({ width: 16384, height: 10922 });
    expect(declaredPictureSize(new Uint8Array([0x42, 0x4d, 0, 0]))).toBeUndefined();
  });

  it('refuses a PNG or JPEG from its header before the web view decodes it', async () => {
    await expect(decodeImageFile('lámina.png', pngDeclaring(65535, 65535))).rejects.toThrow(
      'La imagen mide 65535 × 65535 píxeles; se admiten hasta 16384 × 16384 (268 millones de píxeles)',
    );
    await expect(decodeImageFile('campo.jpg', jpegDeclaring(20000, 20000))).rejects.toThrow('La imagen mide 20000 × 20000 píxeles');
  });

  // A picture in several scans keeps every coefficient until the last: 64 of two bytes per
  // block of 8 × 8 of each component (blocks rounded up to whole MCUs), beside the RGBA.
  it.each([
    // Y in 2048 × 1366 blocks, Cb and Cr in 1024 × 683: 537 133 056 bytes over 178 946 048 pixels.
    { name: 'progressive, colour 4:2:0', file: progressiveJpegDeclaring(16384, 10922), perPixel: 4 + 537133056 / 178946048, refusal: '1,2 GB' },
    {
      name: 'baseline whose first scan holds only Y',
      file: jpegHeadersDeclaring(16384, 10922, { progressive: false, firstScan: 1 }),
      perPixel: 4 + 537133056 / 178946048,
      refusal: '1,2 GB',
    },
    { name: 'progressive grey', file: jpegHeadersDeclaring(16384, 16384, { grey: true }), perPixel: 6, refusal: '1,5 GB' },
    { name: 'baseline in one scan', file: jpegHeadersDeclaring(16384, 10922, { progressive: false }), perPixel: 4, refusal: undefined },
  ])('a JPEG $name is counted as its decoding holds, and refused in the native words', async ({ file, perPixel, refusal }) => {
    expect(declaredPictureSize(file)?.sampleBytes).toBeCloseTo(perPixel, 9);
    if (refusal === undefined) {
      expect(() => checkPictureHeader(file)).not.toThrow();
      return;
    }
    const text = `La imagen necesita ${refusal} de memoria para leerse; se admiten hasta 1 GB`;
    expect(() => checkPictureHeader(file)).toThrow(text);
    await expect(decodeImageFile('campo.jpg', file)).rejects.toThrow(text);
  });
});

describe('TIFF without the native side', () => {
  // The page has no TIFF reader: a TIFF by its bytes or its name, whatever else it is called.
  it.each([
    ['campo.tif', new Uint8Array(buildTiff([greyPage(2, 2, 16, [0, 1, 2, 3])]))],
    ['escaneo.png', new Uint8Array(buildTiff([greyPage(2, 2, 8, [0, 1, 2, 3])], true))],
    ['roto.TIFF', new Uint8Array([1, 2, 3])],
  ])('%s is refused in words, as RAW is', async (name, bytes) => {
    await expect(decodeImageFile(name, bytes)).rejects.toThrow(TIFF_DESKTOP_ONLY);
  });
});
