// One analysis run in the window, the page's half: stores the stand-in's key, makes a
// project with one label and opens its analysis step; the test clicks "Nuevo análisis",
// adds the picture through GTK's dialog and starts the run with the real pointer. The
// page says what each picture shows once the run is over, and where the project is saved.
kit.start(async (store) => {
  const state = () => store.getState();
  await window.__viretaKeys.set('gemini', 'test-gemini-key');
  await state().refreshKeyStatus();
  await state().createProject({ name: 'Conteo en la ventana', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
  state().updateProject((p) => ({ ...p, labels: [{ id: 'l_0000000000000001', name: 'Célula', color: '#22d3ee', description: 'redonda y brillante' }] }));
  state().go({ kind: 'project', tab: 'analysis' });
  await kit.place('new', await kit.button('Nuevo análisis'));
  await kit.place('add', await kit.button('Agregar imágenes'));
  await kit.until(() => document.querySelectorAll('[data-image-id]').length === 1, 'the picture in the batch');
  await kit.place('analyze', await kit.button('Analizar 1'));
  const dialog = await kit.until(() => [...document.querySelectorAll('[role="dialog"]')].find((d) => d.textContent.includes('Analizar 1 imagen')), 'the run dialog');
  await kit.place('run', await kit.button('Analizar', dialog));
  await kit.until(() => document.querySelector('[data-finished]'), 'the end of the run');
  await kit.frames();
  const shown = [...document.querySelectorAll('[data-image-id]')].map((t) => [
    t.getAttribute('title').split('\n')[0], Number((t.querySelector('[data-cells]')?.textContent ?? '').replace(/\D/g, '')),
  ]);
  await kit.log('shown ' + JSON.stringify(shown));
  await kit.until(() => state().save.status === 'saved', 'the project saved');
  await kit.log('saved ' + JSON.stringify({ dir: state().settings.projectsDir, id: state().project.id }));
});
