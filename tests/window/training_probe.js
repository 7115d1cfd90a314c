// The training step in the window, the page's half: the test clicks, drags, types and
// drops with real X events; this script creates the project, places what the test aims
// at and says what the screen holds after each step.
kit.start(async (store) => {
  const state = () => store.getState();
  await state().createProject({ name: 'Entrenamiento en la ventana', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
  await kit.place('zone', await kit.until(() => document.querySelector('.tr-empty .dropzone'), 'the empty drop zone'));

  // The TIFF, through the native dialog: shown stretched from 16 bits.
  const img = await kit.until(() => {
    const i = document.querySelector('img.ic-picture');
    return state().project.trainingImages.length === 1 && i && i.complete && i.naturalWidth > 0 && i;
  }, 'the imported TIFF on the canvas');
  await kit.frames();
  const c = document.createElement('canvas');
  c.width = img.naturalWidth;
  c.height = img.naturalHeight;
  const ctx = c.getContext('2d');
  ctx.drawImage(img, 0, 0);
  const level = (x, y) => ctx.getImageData(x, y, 1, 1).data[0];
  await kit.log('picture ' + img.naturalWidth + ' ' + img.naturalHeight + ' levels ' + level(__CELL_X__, __CELL_Y__) + ' ' + level(5, 5));
  await kit.place('picture', img);

  // The drag drew a box; the label popover takes the typed name. What the field holds is
  // said after each key, so the test presses Return only on the name it meant to type.
  const field = await kit.until(() => {
    const input = document.querySelector('[role="dialog"][aria-label="Etiquetar forma"] input');
    return input && document.activeElement === input && input;
  }, 'the label popover with its field focused');
  field.addEventListener('input', () => void kit.log('field ' + JSON.stringify(field.value)));
  await kit.log('popover');
  await kit.until(() => {
    const p = state().project;
    return p.labels.some((l) => l.name === 'Viva') && p.trainingImages[0].marks.length === 1 &&
      !document.querySelector('[role="dialog"][aria-label="Etiquetar forma"]');
  }, 'one mark labelled Viva');
  await kit.log('marked');

  // The PNG, dropped on the image list; the test moves the drag until the page sees it.
  let over = false;
  window.addEventListener('dragover', () => {
    if (!over) {
      over = true;
      void kit.log('drag over');
    }
  }, true);
  window.addEventListener('vireta-native', (e) => {
    if (e.detail.event === 'files-dropped') void kit.log('dropped ' + JSON.stringify(e.detail.payload));
  });
  await kit.place('list', document.querySelector('.tr-images'));
  await kit.until(() => state().project.trainingImages.length === 2, 'the dropped PNG in the list');
  await kit.until(() => document.querySelectorAll('.tr-image-row').length === 2 &&
    [...document.querySelectorAll('.tr-image-row img')].every((i) => i.complete && i.naturalWidth > 0), 'two thumbnails');
  await kit.until(() => state().save.status === 'saved', 'the project saved');
  await kit.frames();
  await kit.log('saved ' + JSON.stringify({ dir: state().settings.projectsDir, id: state().project.id }));
});
