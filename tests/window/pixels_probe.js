// Pictures dropped on the training screen in the window, the page's half: before the
// drop it decodes every file with the web view's own decoder (the developed PNG for RAW;
// for TIFF, which the web view does not draw, the picture the test worked out); after it,
// it reads back each stored picture and each thumbnail the list shows, and reports how far
// they are from that decoding.
kit.start(async (store) => {
  const files = __FILES__;
  const state = () => store.getState();
  const { invoke, encodeHeader } = window.__viretaChannel;
  const bytesOf = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const pixels = (source, width, height) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(source, 0, 0);
    return ctx.getImageData(0, 0, width, height).data;
  };
  const decoded = async (data) => {
    const url = URL.createObjectURL(new Blob([data]));
    try {
      const img = new Image();
      img.src = url;
      await img.decode();
      return { width: img.naturalWidth, height: img.naturalHeight, data: pixels(img, img.naturalWidth, img.naturalHeight) };
    } finally {
      URL.revokeObjectURL(url);
    }
  };
  const references = {};
  for (const f of files) {
    const bytes = bytesOf(f.b64);
    if (f.reference) {
      references[f.name] = await decoded(bytesOf(f.reference));
    } else if (f.name.endsWith('.dng')) {
      references[f.name] = await decoded(await invoke('decode_raw', bytes, { headers: { 'x-name': encodeHeader(f.name) } }));
    } else {
      references[f.name] = await decoded(bytes);
    }
  }
  const compare = (name, got) => {
    const ref = references[name];
    const size = got.width + 'x' + got.height;
    if (got.width !== ref.width || got.height !== ref.height) return { size, worst: 255 };
    let worst = 0;
    let first = null;
    for (let i = 0; i < got.data.length; i++) {
      const d = Math.abs(got.data[i] - ref.data[i]);
      if (d > worst) {
        worst = d;
        first = 'byte ' + i + ': stored ' + got.data[i] + ', web view ' + ref.data[i];
      }
    }
    return { size, worst, first };
  };

  await state().createProject({ name: 'Píxeles en la ventana', description: '', provider: 'gemini', model: 'gemini-3.8-flash' });
  window.addEventListener('dragover', () => void kit.log('drag over'), { once: true, capture: true });
  await kit.place('zone', await kit.until(() => document.querySelector('.tr-empty .dropzone'), 'the empty drop zone'));

  const count = files.length;
  await kit.until(() => state().project.trainingImages.length === count, 'every dropped picture in the list');
  await kit.until(() => document.querySelectorAll('.tr-image-row').length === count &&
    [...document.querySelectorAll('.tr-image-row img')].every((i) => i.complete && i.naturalWidth > 0), 'every thumbnail');
  await kit.until(() => state().save.status === 'saved', 'the project saved');
  const root = state().settings.projectsDir;
  const project = state().project;
  const thumbs = {};
  for (const row of document.querySelectorAll('.tr-image-row')) {
    const img = row.querySelector('img');
    const name = row.querySelector('.ellipsis').textContent;
    thumbs[name] = { width: img.naturalWidth, height: img.naturalHeight, data: pixels(img, img.naturalWidth, img.naturalHeight) };
  }
  for (const image of project.trainingImages) {
    const png = await invoke('read_image', { root, project: project.id, image: image.id });
    const stored = await decoded(png);
    await kit.log('row ' + JSON.stringify({
      name: image.name,
      record: image.width + 'x' + image.height,
      reference: references[image.name].width + 'x' + references[image.name].height,
      stored: compare(image.name, stored),
      thumbnail: thumbs[image.name] ? compare(image.name, thumbs[image.name]) : null,
    }));
  }
  await kit.log('done');
});
