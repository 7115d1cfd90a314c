// Stored PDFs of a project: one native command per method on the desktop, the
// browser's database elsewhere.

import { del, get, set } from 'idb-keyval';
import { docStore } from '../projects/browserStore';
import { encodeHeader, invoke, IS_DESKTOP } from '../ground/channel';
import { interfaceError } from '../ground/errors';

const docKey = (project: string, doc: string) => `${project}/${doc}`;

export const docsApi = {
  async write(root: string, project: string, doc: string, bytes: Uint8Array): Promise<void> {
    if (!IS_DESKTOP) return set(docKey(project, doc), new Blob([bytes as BlobPart], { type: 'application/pdf' }), docStore());
    await invoke('write_doc', bytes, {
      headers: { 'x-root': encodeHeader(root), 'x-project': encodeHeader(project), 'x-doc': encodeHeader(doc) },
    });
  },

  async read(root: string, project: string, doc: string): Promise<Blob> {
    if (!IS_DESKTOP) {
      const blob: unknown = await get(docKey(project, doc), docStore());
      // Tested by shape: a blob cloned out of the database may come from another realm.
      if (typeof (blob as Blob | undefined)?.arrayBuffer !== 'function') throw interfaceError('No se encontró el documento');
      return blob as Blob;
    }
    const bytes = await invoke<ArrayBuffer>('read_doc', { root, project, doc });
    // Typed here, never from the name or the content: the viewer's frame shows it as a PDF only.
    return new Blob([bytes], { type: 'application/pdf' });
  },

  async remove(root: string, project: string, doc: string): Promise<void> {
    if (!IS_DESKTOP) return del(docKey(project, doc), docStore());
    await invoke('delete_doc', { root, project, doc });
  },
};
