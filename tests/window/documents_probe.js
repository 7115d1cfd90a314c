// Runs in the real window (VIRETA_TEST_PAGE_SCRIPT, with __PDF__ replaced by a PDF in
// Base64): signs in, makes a project with one stored document whose fact is on page 4,
// opens the documents view and reports whether the viewer drew the pages and went to
// the fact's page. Reports go to the process output through test_log.
(async function () {
  const log = (text) => fetch('vireta://app/__ipc/test_log', { method: 'POST', body: JSON.stringify({ text }) });
  // The window checks' one budget for a condition (WAIT_S in winkit.sh).
  const until = async (test, ms = 300000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (Date.now() > end) throw new Error('timed out: ' + test);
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
    const channel = window.__viretaChannel;
    await store.getState().createProject({ name: 'PDF en la ventana', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
    const { project, settings } = store.getState();
    const bytes = Uint8Array.from(atob('__PDF__'), (c) => c.charCodeAt(0));
    await channel.invoke('write_doc', bytes, { headers: {
      'x-root': channel.encodeHeader(settings.projectsDir), 'x-project': channel.encodeHeader(project.id), 'x-doc': 'doc_window',
    } });
    store.getState().updateProject((p) => ({ ...p, documents: [{
      id: 'doc_window', name: 'Ventana.pdf', sizeBytes: bytes.length, pages: 6, addedAt: Date.now(), status: 'done',
      extraction: { items: [{ id: 'it_4', kind: 'rule', title: 'Cuarta', text: 'Regla de la página cuatro', evidence: [{ page: 4 }] }],
        provider: 'gemini', model: 'gemini-3.8-flash', at: Date.now(), usage: { calls: 1, inputTokens: 1, outputTokens: 1 } },
    }] }));
    store.getState().go({ kind: 'project', tab: 'documents' });
    const viewer = await until(() => document.querySelector('[role="document"][aria-label="Documento Ventana.pdf"]'));
    await until(() => viewer.querySelector('canvas[data-page="1"][data-drawn]'));
    const first = viewer.querySelector('canvas[data-page="1"]');
    const ink = (canvas) => {
      const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, Math.floor(canvas.height / 4)).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] < 100) n += 1;
      return n;
    };
    log('pages ' + viewer.querySelectorAll('canvas[data-page]').length + ' ink ' + ink(first));
    const button = await until(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'p. 4'));
    button.click();
    const fourth = await until(() => viewer.querySelector('canvas[data-page="4"][data-drawn]'));
    await new Promise((r) => setTimeout(r, 300));
    const offset = Math.round(Math.abs(fourth.getBoundingClientRect().top - viewer.getBoundingClientRect().top));
    log('page 4 offset ' + offset + ' ink ' + ink(fourth));
    log('documents ready');
  } catch (err) {
    log('documents failed ' + (err && err.message ? err.message : err));
  }
})();
