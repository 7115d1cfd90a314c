// Runs inside the window's page (test build): drives the channel through the
// custom scheme and reports each result through the test_log command.
(async () => {
  const call = (name, body, init = {}) =>
    fetch(`vireta://app/__ipc/${name}`, { method: 'POST', body, ...init });
  const log = (text) =>
    call('test_log', JSON.stringify({ text }), { headers: { 'content-type': 'application/json' } });
  const results = [];
  const check = (name, ok) => results.push(`${ok ? 'ok' : 'not ok'} - ${name}`);
  try {
    const bytes = new Uint8Array(1 << 20).map((_, i) => (i * 7) & 255);
    const echo = await call('test_echo', bytes.buffer, { headers: { 'content-type': 'application/octet-stream' } });
    const back = new Uint8Array(await echo.arrayBuffer());
    check('raw body echoed byte for byte', echo.status === 200 && back.length === bytes.length && back.every((b, i) => b === bytes[i]));
    check('bytes answer has its content type', echo.headers.get('content-type') === 'application/octet-stream');

    // Past the first read's size, so the body is gathered in growing steps.
    const big = new Uint8Array((5 << 20) + 3).map((_, i) => (i * 13) & 255);
    const bigBack = new Uint8Array(await (await call('test_echo', big.buffer, { headers: { 'content-type': 'application/octet-stream' } })).arrayBuffer());
    check('a body of several MiB echoed byte for byte', bigBack.length === big.length && bigBack.every((b, i) => b === big[i]));

    // A call over its command's limit is refused with the limit's text and never runs.
    const over = await call('list_projects', ' '.repeat((16 << 20) + 1), { headers: { 'content-type': 'application/json' } });
    check('a body over the command limit is refused',
      over.status === 413 && (await over.text()) === 'TOO_LARGE: El cuerpo de la llamada a list_projects supera el máximo de 16 MB');
    const atLimit = await call('test_json', JSON.stringify({ root: '/r', id: 'y' }).padEnd(16 << 20, ' '), { headers: { 'content-type': 'application/json' } });
    check('a body right at the limit is taken', atLimit.status === 200 && (await atLimit.text()) === '{"id":"y","root":"/r"}');

    const json = await call('test_json', JSON.stringify({ root: '/r', id: 'x' }), { headers: { 'content-type': 'application/json' } });
    check('JSON answer', json.status === 200 && (await json.text()) === '{"id":"x","root":"/r"}');

    const bad = await call('test_json', JSON.stringify({ root: 1 }), { headers: { 'content-type': 'application/json' } });
    const badText = await bad.text();
    check('argument error as a status with its text', bad.status >= 400 && badText.includes('`root`'));

    const missing = await call('test_jso', '{}');
    check('unknown command names what was sent', missing.status === 404 && (await missing.text()) === 'command test_jso not found');

    const header = await call('test_header', new Uint8Array([1]).buffer, {
      headers: { 'content-type': 'application/octet-stream', 'x-path': encodeURIComponent('/tmp/a b+c'), 'x-name': 'x' },
    });
    check('header decoding', (await header.text()) === '{"name":"x","path":"/tmp/a b+c"}');

    // Each value is decoded exactly once: what the page encoded comes back as it was.
    const odd = '/tmp/José+Ñu & Co/%41';
    const once = await call('test_header', new Uint8Array([1]).buffer, {
      headers: { 'content-type': 'application/octet-stream', 'x-path': encodeURIComponent(odd) },
    });
    check('header value decoded once', (await once.text()) === JSON.stringify({ name: null, path: odd }));
    const twice = await call('%2561pp.version', '{}');
    check('command name decoded once', twice.status === 404 && (await twice.text()) === 'command %61pp.version not found');

    const popup = window.open('https://example.org/popup');
    check('new windows are refused', popup === null);
    location.href = 'https://example.org/away';
    await new Promise((resolve) => setTimeout(resolve, 700));
    check('navigation away from the app is refused', location.href.startsWith('vireta://app/'));
  } catch (err) {
    results.push(`not ok - probe threw ${err}`);
  }
  for (const line of results) await log(line);
  await log('probe done');
})();
