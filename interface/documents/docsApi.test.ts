// @vitest-environment node
// The browser fallback with the platform's own Blob, which the database clones as a blob.
import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { docsApi } from './docsApi';

describe('docsApi in the browser', () => {
  it('stores, reads and removes a PDF per project and document', async () => {
    const bytes = new TextEncoder().encode('%PDF-1.4 hola');
    await docsApi.write('navegador://Vireta', 'p_1', 'doc_1', bytes);
    const blob = await docsApi.read('navegador://Vireta', 'p_1', 'doc_1');
    expect(blob.type).toBe('application/pdf');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(bytes);
    await expect(docsApi.read('navegador://Vireta', 'p_2', 'doc_1')).rejects.toMatchObject({
      code: 'INTERFACE',
      message: 'No se encontró el documento',
    });
    await docsApi.remove('navegador://Vireta', 'p_1', 'doc_1');
    await docsApi.remove('navegador://Vireta', 'p_1', 'doc_1');
    await expect(docsApi.read('navegador://Vireta', 'p_1', 'doc_1')).rejects.toMatchObject({
      code: 'INTERFACE',
      message: 'No se encontró el documento',
    });
  });
});
