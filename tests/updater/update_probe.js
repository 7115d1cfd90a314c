// Runs inside the window's page (test build) and guides the real pointer: for
// each step it waits for its target and logs "click <step> <x> <y>" (the
// target's centre in the page); the test moves the X pointer there and clicks.
// EXPECT ('ready' or 'refused') is set by the test before this text.
(async () => {
  const log = (text) =>
    fetch('vireta://app/__ipc/test_log', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ text }),
    });
  // The automatic check would open the same dialog on its own; this test is about the menu.
  localStorage.setItem('vireta.updates.lastCheck', String(Date.now()));
  // The window checks' one budget for a condition (WAIT_S in winkit.sh).
  const WAIT_MS = 300000;
  const until = async (what, find) => {
    const end = Date.now() + WAIT_MS;
    for (;;) {
      const found = find();
      if (found) return found;
      if (Date.now() > end) throw new Error(`not found: ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const withText = (selector, text) =>
    [...document.querySelectorAll(selector)].find((e) => e.textContent.trim().includes(text) && e.getClientRects().length);
  const dialog = (title) => [...document.querySelectorAll('[role="dialog"] h2')].find((h) => h.textContent === title);
  // A click that reaches the window before it has drawn the page is lost: while the
  // step shows no effect, it is asked for again (the test clicks each request once).
  const click = async (step, find, took) => {
    const end = Date.now() + WAIT_MS;
    for (let attempt = 1; ; attempt++) {
      const target = await until(step, find);
      const r = target.getBoundingClientRect();
      await log(`click ${step}#${attempt} ${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`);
      for (let i = 0; i < 100; i++) {
        if (took()) return;
        await new Promise((r) => setTimeout(r, 50));
      }
      if (Date.now() > end) throw new Error(`no effect: ${step}`);
    }
  };
  const menuOpen = () => withText('.menubar-item', 'Buscar actualizaciones…');
  const captions = new Set();
  new MutationObserver(() => {
    const caption = document.querySelector('.update-caption');
    if (caption) captions.add(caption.textContent);
  }).observe(document.body, { subtree: true, childList: true, characterData: true });

  try {
    await click('help', () => withText('.menubar-top', 'Ayuda'), menuOpen);
    await click('check', () => {
      const item = menuOpen();
      return item && item.getAttribute('aria-disabled') !== 'true' ? item : null;
    }, () => !menuOpen());
    await until('offer', () => dialog('Hay una versión nueva: 0.4.0'));
    await log('offered 0.4.0');
    await click('install', () => withText('button', 'Actualizar ahora'), () => !withText('button', 'Actualizar ahora'));
    if (EXPECT === 'ready') {
      await until('ready', () => dialog('Actualización lista'));
      await log(`ready after ${[...captions].join(' | ')}`);
      // The process ends on this click.
      await click('restart', () => withText('button', 'Reiniciar Vireta'), () => false);
    } else {
      const cause = await until('refusal', () => document.querySelector('.update-cause'));
      await log(`refused: ${cause.textContent}`);
    }
  } catch (e) {
    await log(`probe failed: ${e.message}`);
  }
})();
