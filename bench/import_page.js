// In-page part of bench/import_bench.mjs, run by serve mode's test build in a
// Chromium that no driver is attached to (__PATHS__ and __STEP_RUNS__ replaced).
// Reports through test_log, one JSON line: {"import": {...}}.
//
// 1. Through the training screen, one picture per choice: the clock starts when the
//    choice is made (the paths recorded as the in-page dialog records them) and stops
//    once the picture the screen selects is decoded and painted in its canvas.
// 2. The import's steps alone, on the same files: the native import (read, decode and
//    stretch, PNG encode, write) and decoding the stored PNG as the canvas shows it.
(async function () {
  const until = async (test) => {
    for (;;) {
      const v = test();
      if (v) return v;
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const channel = await until(() => window.__viretaChannel);
  const log = (text) => channel.invoke('test_log', { text });
  try {
    if (!localStorage.getItem('vireta.session')) {
      localStorage.setItem('vireta.session', JSON.stringify({ email: 'ana@lab.org', name: 'Ana', method: 'password' }));
      location.reload();
      return;
    }
    const store = await until(() => window.__viretaStore?.getState().ready && window.__viretaStore);
    await store.getState().createProject({ name: 'Banco', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
    store.getState().go({ kind: 'project', tab: 'training' });
    const paths = __PATHS__;
    const name = (p) => p.slice(p.lastIndexOf('/') + 1);
    const read = async (path) => new Uint8Array(await channel.invoke('read_local_file', { path }));

    const screen = [];
    const seen = new Set();
    for (const path of paths) {
      await frame();
      const start = performance.now();
      await channel.invoke('dialog.choose', { paths: [path] });
      const [record] = await store.getState().addTrainingImages([{ name: name(path), read: () => read(path) }]);
      if (!record) throw new Error(`${name(path)} was not imported`);
      store.getState().go({ kind: 'project', tab: 'training' }, { trainingImageId: record.id, trainingView: 'anotar' });
      const img = await until(() => {
        const shown = document.querySelector('.ic-root img.ic-picture');
        return shown && shown.src && !seen.has(shown.src) && shown;
      });
      seen.add(img.src);
      await img.decode();
      await frame();
      screen.push(performance.now() - start);
    }

    const step = { import: [], show: [] };
    const { settings, project } = store.getState();
    for (let i = 0; i < __STEP_RUNS__; i++) {
      const path = paths[i % paths.length];
      const image = `img_bench${String(i).padStart(8, '0')}`;
      const root = settings.projectsDir;
      let t = performance.now();
      await channel.invoke('import_image', { root, project: project.id, image, path });
      step.import.push(performance.now() - t);
      const png = new Blob([await channel.invoke('read_image', { root, project: project.id, image })], { type: 'image/png' });
      const url = URL.createObjectURL(png);
      t = performance.now();
      const img = new Image();
      img.src = url;
      await img.decode();
      step.show.push(performance.now() - t);
      URL.revokeObjectURL(url);
      step.pngMB = png.size / 1e6;
    }
    await log(JSON.stringify({ import: { screen, step } }));
  } catch (err) {
    await log(JSON.stringify({ error: String(err && err.stack ? err.stack : err) }));
  }
})();
