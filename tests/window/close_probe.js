// The window closed during a large record's save, the page's half. "make": a project whose
// record is far over what local storage holds is made and saved; with HOLD set its edit's
// write is held in the page for good, and the test closes the window at once. "edit": a
// record the test made larger on disk is opened and edited, and the test closes the window
// within a second (with SPIN_MS, the page's main thread is then kept busy that long).
// "check": the next start opens it and says what it holds and what was offered.
kit.start(async (store) => {
  const state = () => store.getState();
  if ('__PHASE__' === 'make') {
    await state().createProject({ name: 'Registro grande', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
    const label = 'l_0000000000000001';
    const images = Array.from({ length: __IMAGES__ }, (_, i) => ({
      id: 'img_' + i.toString(16).padStart(16, '0'),
      name: `muestra ${i}.tif`,
      width: 2048,
      height: 2048,
      status: 'done',
      detections: Array.from({ length: __DETECTIONS__ }, (_, j) => ({
        id: 'd_' + (i * 1e6 + j).toString(16).padStart(16, '0'),
        x: Math.random(), y: Math.random(), w: Math.random() / 20, h: Math.random() / 20,
        shape: 'ellipse', labelId: label, source: 'ai', confidence: Math.round(Math.random() * 1000) / 1000,
      })),
    }));
    state().updateProject((p) => ({
      ...p,
      labels: [{ id: label, name: 'Célula', color: '#22d3ee', description: 'redonda' }],
      analyses: [{ id: 'a_0000000000000001', name: 'Análisis 1', createdAt: Date.now(), status: 'done', images }],
    }));
    const started = performance.now();
    await state().saveNow();
    if (state().save.status !== 'saved') throw new Error('the large record was not saved: ' + state().save.error);
    await kit.log('made ' + JSON.stringify({ dir: state().settings.projectsDir, id: state().project.id, saveMs: Math.round(performance.now() - started) }));
    if (!__HOLD__) return;
    // The edit's save outlasts every limit of the close: its write never reaches the process.
    const send = window.fetch;
    window.fetch = (url, init) => (String(url).endsWith('/__ipc/write_project') ? new Promise(() => undefined) : send(url, init));
    state().updateProject((p) => ({ ...p, name: 'Editado al cerrar' }));
    await kit.log('edited');
    return;
  }
  if ('__PHASE__' === 'edit') {
    await state().openProject('__ID__');
    await kit.until(() => state().project && state().save.status === 'saved', 'the large project open');
    state().updateProject((p) => ({ ...p, name: 'Editado al cerrar' }));
    await kit.log('edited');
    // Asked for on a machine where the record alone never kept the page that busy: the main
    // thread held as a large record's work would hold it, while the window is closed.
    const busyUntil = performance.now() + __SPIN_MS__;
    while (performance.now() < busyUntil);
    return;
  }
  const offers = new Set();
  store.subscribe((s) => {
    for (const t of s.toasts) if (t.text.includes('no se habían llegado a guardar')) offers.add(t.id);
  });
  await state().openProject('__ID__');
  await kit.until(() => state().project && state().save.status === 'saved', 'the project saved');
  await kit.log('opened ' + JSON.stringify({ name: state().project.name, offers: offers.size }));
});
