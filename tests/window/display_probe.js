// Paints the synthetic picture through the display filter once per case, each band 24
// pixels below the last at the page's top left, and reports what the pixel path gives
// for each ("expected <i> <RGBA in Base64>"), then a marker square right of the bands and
// "probes ready". The cases are the ones the Chromium check uses.
kit.start(async () => {
  const ch = (over = {}) => ({ name: 'c', visible: true, min: 0, max: 255, gamma: 1, ...over });
  const settings = (c, extra = {}) => ({ channels: [ch(c[0]), ch(c[1]), ch(c[2])], lut: null, invert: false, applyToAI: false, ...extra });
  const w = (min, max, gamma = 1) => ({ min, max, gamma });
  const cases = [
    [null],
    [settings([w(64, 191), w(64, 191), w(64, 191)])],
    [settings([w(-32, 287), w(10, 40), {}])],
    [settings([{ gamma: 2 }, { gamma: 0.5 }, w(20, 200, 1.41)])],
    [settings([{}, { visible: false }, { visible: false }])],
    [settings([w(30, 220), { visible: false }, { visible: false }], { lut: 'fire' })],
    [settings([w(10, 240, 1.3), w(10, 240, 1.3), w(10, 240, 1.3)], { lut: 'inferno' }), true],
    [settings([{}, w(40, 200), { visible: false }], { lut: 'fire' })],
    [settings([w(50, 150), {}, { gamma: 0.7 }], { invert: true })],
  ];
  const probe = window.__viretaDisplayProbe;
  for (let i = 0; i < cases.length; i++) {
    const expected = await probe.mount(cases[i][0], !!cases[i][1]);
    // The probe replaces its one element each time: keep this one, under its own filter id.
    const host = document.getElementById('display-probe');
    host.id = 'display-probe-' + i;
    host.style.top = i * 24 + 'px';
    const filter = host.querySelector('filter');
    if (filter) {
      filter.id = 'disp-probe-' + i;
      host.querySelector('img').style.filter = 'url(#disp-probe-' + i + ')';
    }
    let bytes = '';
    for (const v of expected) bytes += String.fromCharCode(v);
    await kit.log('expected ' + i + ' ' + btoa(bytes));
  }
  // Drawn last, so a screen that shows it shows every band (the window may present a frame late).
  const marker = document.createElement('div');
  marker.style.cssText = 'position:fixed;left:256px;top:0;width:24px;height:24px;background:rgb(18,240,165);z-index:2147483647';
  document.body.appendChild(marker);
  await kit.frames();
  await kit.log('probes ready');
});
