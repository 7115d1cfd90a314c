// Put before a window check's page script: signs in (the script runs again after the
// reload), waits for the store, and hands the script `kit`. Reports reach the process
// output through test_log as "vireta-test: <text>": "place <name> x y w h" says where an
// element is (page pixels) for the test to click with the real pointer; "failed <why>"
// ends the check.
const kit = (() => {
  const log = (text) => fetch('vireta://app/__ipc/test_log', { method: 'POST', body: JSON.stringify({ text }) });
  // The window checks' one budget for a condition (WAIT_S in winkit.py).
  const until = async (test, what, ms = 300000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = await test();
      if (value) return value;
      if (Date.now() > end) throw new Error('never came: ' + what);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const place = (name, el) => {
    const r = el.getBoundingClientRect();
    return log(['place', name, ...[r.left, r.top, r.width, r.height].map((v) => Math.round(v * 100) / 100)].join(' '));
  };
  /** The last button whose text is exactly `text`, once it is enabled. */
  const button = (text, root = document) => until(() => {
    const found = [...root.querySelectorAll('button')].filter((b) => b.textContent.trim() === text);
    const last = found[found.length - 1];
    return last && !last.disabled && last;
  }, 'the button ' + text);
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const start = async (body) => {
    try {
      if (!localStorage.getItem('vireta.session')) {
        localStorage.setItem('vireta.session', JSON.stringify({ email: 'ana@lab.org', name: 'Ana', method: 'password' }));
        location.reload();
        return;
      }
      const store = await until(() => window.__viretaStore && window.__viretaStore.getState().ready && window.__viretaStore, 'the store');
      await body(store);
    } catch (err) {
      await log('failed ' + (err && err.message ? err.message : err));
    }
  };
  return { log, until, place, button, frames, start };
})();
