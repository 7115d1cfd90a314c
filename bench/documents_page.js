// In-page part of bench/documents_bench.mjs: the window runs it as
// VIRETA_TEST_PAGE_SCRIPT (__RUNS__ and __SIZE__ replaced), serve mode through the
// driver. Reports one JSON line through test_log: {"window": {...}}.
(async function () {
  const log = (text) => fetch('vireta://app/__ipc/test_log', { method: 'POST', body: JSON.stringify({ text }) });
  const until = async (test) => {
    for (;;) {
      const v = test();
      if (v) return v;
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  try {
    if (!localStorage.getItem('vireta.session')) {
      localStorage.setItem('vireta.session', JSON.stringify({ email: 'ana@lab.org', name: 'Ana', method: 'password' }));
      location.reload();
      return;
    }
    const store = await until(() => window.__viretaStore && window.__viretaStore.getState().ready && window.__viretaStore);
    const docs = await until(() => window.__viretaDocuments);
    const channel = window.__viretaChannel;
    await store.getState().createProject({ name: 'Banco', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
    const { project, settings } = store.getState();
    const root = settings.projectsDir;
    // A PDF of the size asked: twelve pages and a large stream of random bytes.
    const size = __SIZE__;
    const head = new TextEncoder().encode('%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Count 12 /Kids [] >> endobj\n'
      + Array.from({ length: 12 }, (_, i) => `${i + 3} 0 obj << /Type /Page /Parent 2 0 R >> endobj\n`).join('') + '20 0 obj << /Length 0 >> stream\n');
    const tail = new TextEncoder().encode('\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n');
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(size, i + 65536)));
    bytes.set(head, 0);
    bytes.set(tail, size - tail.length);
    await docs.docsApi.write(root, project.id, 'doc_source', bytes);
    const runs = [];
    for (let r = 0; r < __RUNS__; r++) {
      let t = performance.now();
      const raw = new Uint8Array(await channel.invoke('read_doc', { root, project: project.id, doc: 'doc_source' }));
      await docs.docsApi.write(root, project.id, `doc_t${r}`, raw);
      const transport = performance.now() - t;
      t = performance.now();
      const read = new Uint8Array(await channel.invoke('read_doc', { root, project: project.id, doc: 'doc_source' }));
      const c = performance.now();
      const pages = docs.countPdfPages(read);
      const count = performance.now() - c;
      await docs.docsApi.write(root, project.id, `doc_a${r}`, read);
      const add = performance.now() - t;
      if (pages !== 12) throw new Error('page count ' + pages);
      runs.push({ transport, add, count });
    }
    log('bench ' + JSON.stringify({ window: runs }));
  } catch (err) {
    log('bench failed ' + (err && err.message ? err.message : err));
  }
})();
