// In-page part of bench/changes_file_bench.mjs, run by serve mode's test build in a
// Chromium no driver is attached to (__FILES__ replaced: [{path, name, mb}]). Each file
// goes through "Importar" on the projects screen and the in-page file dialog, as a user
// chooses it; the clock starts at "Abrir". For a project of the folder the question is
// answered "Aplicar los cambios" and the clock runs on until the save lands. Then the
// steps alone on the same file. Reports one JSON line through test_log.
(async function () {
  const until = async (test, limitMs = 900_000) => {
    const start = performance.now();
    for (;;) {
      const v = test();
      if (v) return v;
      if (performance.now() - start > limitMs) return null;
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  const channel = await until(() => window.__viretaChannel);
  const log = (text) => channel.invoke('test_log', { text });
  const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  const said = (re) => [...document.querySelectorAll('[role=status],[role=alert]')].find((t) => re.test(t.textContent));
  const heap = () => Math.round((performance.memory?.usedJSHeapSize ?? 0) / 2 ** 20);
  try {
    if (!localStorage.getItem('vireta.session')) {
      localStorage.setItem('vireta.session', JSON.stringify({ email: 'ana@lab.org', name: 'Ana', method: 'password' }));
      location.reload();
      return;
    }
    const store = await until(() => window.__viretaStore?.getState().ready && window.__viretaStore);
    const project = __PROJECT__;
    await channel.invoke('write_project', { root: store.getState().settings.projectsDir, id: project.id, data: project });
    await store.getState().loadSummaries();
    const results = [];
    for (const file of __FILES__) {
      // Each file of the project is made on the version written here: the one before it replaced it.
      if (file.ofProject) await channel.invoke('write_project', { root: store.getState().settings.projectsDir, id: project.id, data: project });
      const folder = file.path.slice(0, file.path.lastIndexOf('/'));
      const before = new Set(store.getState().toasts.map((t) => t.id));
      await log(`importing ${file.name}`);
      const importing = store.getState().importProject();
      const dialog = await until(() => document.querySelector('[role=dialog] input[aria-label=Ruta]')?.closest('[role=dialog]'));
      let option = null;
      for (let tries = 0; !option && tries < 5; tries++) {
        const input = dialog.querySelector('input[aria-label=Ruta]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, folder);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => setTimeout(r, 50));
        button(dialog, 'Ir').click();
        option = await until(() => [...dialog.querySelectorAll('[role=option]')].find((o) => o.textContent.includes(file.name)), 15_000);
      }
      await log(`chosen ${file.name}`);
      option.click();
      const open = await until(() => !button(dialog, 'Abrir').disabled && button(dialog, 'Abrir'));
      const start = performance.now();
      open.click();
      const newToast = () => store.getState().toasts.find((t) => !before.has(t.id));
      const asked = await until(
        () =>
          (document.querySelector('[role=dialog]') &&
            [...document.querySelectorAll('[role=dialog]')].find((d) => d.textContent.includes('Cambios sin guardar en'))) ||
          newToast(),
      );
      const row = { file: file.name, mb: file.mb, answeredMs: Math.round(performance.now() - start), heapMB: heap() };
      if (asked instanceof Element) {
        row.asked = true;
        button(asked, 'Aplicar los cambios').click();
        const toast = await until(newToast);
        row.toastMs = Math.round(performance.now() - start);
        row.toast = toast ? toast.text.slice(0, 140) : 'none';
        await until(() => store.getState().save.status === 'saved' || store.getState().save.status === 'error');
        row.savedMs = Math.round(performance.now() - start);
        row.save = store.getState().save.status;
      } else {
        row.toast = asked ? asked.text.slice(0, 140) : 'none';
      }
      await importing;
      row.heapAfterMB = heap();
      // The steps alone, on the same file (already chosen, so readable).
      let t = performance.now();
      const bytes = await channel.invoke('read_local_file', { path: file.path, maxBytes: 512 * 2 ** 20 }).catch((e) => e);
      row.readMs = Math.round(performance.now() - t);
      if (bytes instanceof ArrayBuffer) {
        t = performance.now();
        const text = new TextDecoder('utf-8', { fatal: true }).decode(new Uint8Array(bytes));
        row.decodeMs = Math.round(performance.now() - t);
        t = performance.now();
        try {
          const record = JSON.parse(text);
          row.parseMs = Math.round(performance.now() - t);
          const root = store.getState().settings.projectsDir;
          t = performance.now();
          await channel.invoke('write_project', { root, id: 'p_0000000000bench', data: record });
          row.writeProjectMs = Math.round(performance.now() - t);
          await channel.invoke('delete_project', { root, id: 'p_0000000000bench' }).catch(() => undefined);
        } catch (e) {
          row.parse = String(e).slice(0, 100);
        }
      }
      results.push(row);
      await log(`row ${JSON.stringify(row)}`);
      await store.getState().closeProject();
      // A project the file came in as is removed: the next listing would read it back whole.
      const root = store.getState().settings.projectsDir;
      for (const s of store.getState().summaries) {
        if (s.id !== project.id) await channel.invoke('delete_project', { root, id: s.id }).catch(() => undefined);
      }
      await store.getState().loadSummaries();
      store.getState().go({ kind: 'projects' });
      await new Promise((r) => setTimeout(r, 500));
    }
    await log(JSON.stringify({ changes: results }));
  } catch (err) {
    await log(JSON.stringify({ error: String(err?.stack ?? err) }));
  }
})();
