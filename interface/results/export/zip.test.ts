import { unzipSync } from 'fflate';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { crc32, ZipWriter, zipFiles } from './zip';

const text = (s: string) => new TextEncoder().encode(s);

describe('zip', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('computes the CRC-32 of zip entries, also piece by piece', () => {
    expect(crc32(text('123456789'))).toBe(0xcbf43926);
    expect(crc32(text('56789'), crc32(text('1234')))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array())).toBe(0);
  });

  it.each([
    ['the platform deflater', false],
    ['fflate where the page has no CompressionStream', true],
  ])('writes deflated, stored and streamed entries that read back whole, with %s', async (_, withoutNative) => {
    if (withoutNative) vi.stubGlobal('CompressionStream', undefined);
    else expect(typeof CompressionStream).toBe('function');
    const zip = new ZipWriter(new Date(2026, 0, 2, 3, 4, 6));
    const long = text('celda;'.repeat(50_000));
    zip.add('a/0001-Vivas.roi', text('Iout'));
    zip.add('figura.png', new Uint8Array([137, 80, 78, 71]), 0);
    const sheet = zip.entry('xl/hoja.xml');
    await sheet.push(long.slice(0, 1000));
    await sheet.push(long.slice(1000));
    await sheet.close();
    zip.add('célula/0001-Muertas.roi', long);
    const files = unzipSync(zip.finish());
    expect(Object.keys(files)).toEqual(['a/0001-Vivas.roi', 'figura.png', 'xl/hoja.xml', 'célula/0001-Muertas.roi']);
    expect(new TextDecoder().decode(files['a/0001-Vivas.roi'])).toBe('Iout');
    expect(files['figura.png']).toEqual(new Uint8Array([137, 80, 78, 71]));
    // Compared by checksum: an element-wise comparison of 300 kB is slow.
    for (const name of ['xl/hoja.xml', 'célula/0001-Muertas.roi']) {
      expect([files[name].length, crc32(files[name])]).toEqual([long.length, crc32(long)]);
    }
  });

  it('refuses a name twice and writes an empty zip', () => {
    const zip = new ZipWriter(new Date());
    zip.add('a.roi', text('x'));
    expect(() => zip.add('a.roi', text('y'))).toThrow('Nombre repetido en el archivo zip: a.roi');
    expect(unzipSync(zipFiles([], 6, new Date()))).toEqual({});
  });
});
