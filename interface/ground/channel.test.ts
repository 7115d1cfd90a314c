import { gzipSync } from 'node:zlib';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { detectTransport, encodeHeader } from './channel';

describe('detectTransport', () => {
  it.each([
    { name: 'window scheme', protocol: 'vireta:', hostname: 'app', transport: 'window' },
    { name: 'serve mode', protocol: 'http:', hostname: '127.0.0.1', transport: 'serve' },
    { name: 'a dev server on localhost', protocol: 'http:', hostname: 'localhost', transport: 'browser' },
    { name: 'any other site', protocol: 'https:', hostname: '127.0.0.1', transport: 'browser' },
  ])('$name', ({ protocol, hostname, transport }) => {
    expect(detectTransport({ protocol, hostname })).toBe(transport);
  });
});

describe('encodeHeader', () => {
  it.each([
    { value: 'a+b c', encoded: 'a%2Bb%20c' },
    { value: 'ñ', encoded: '%C3%B1' },
    { value: "A-z_0.9!~*'()", encoded: "A-z_0.9!~*'()" },
    { value: '/tmp/x&y=z', encoded: '%2Ftmp%2Fx%26y%3Dz' },
    { value: '/datos/José Ñu', encoded: '%2Fdatos%2FJos%C3%A9%20%C3%91u' },
    { value: 'literal %41', encoded: 'literal%20%2541' },
  ])('$value', ({ value, encoded }) => {
    expect(encodeHeader(value)).toBe(encoded);
  });
});

describe('invoke in serve mode', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  async function serveChannel() {
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL('http://127.0.0.1:47615/#t=ab12');
    const fetch = vi.fn(async () => new Response('null', { headers: { 'content-type': 'application/json' } }));
    vi.stubGlobal('fetch', fetch);
    vi.resetModules();
    return { channel: await import('./channel'), fetch };
  }

  it('encodes the command name once and passes encoded header values as given, with the token', async () => {
    const { channel, fetch } = await serveChannel();
    const root = '/datos/José+Ñu & Co/%41';
    await channel.invoke('write_image', new Uint8Array([1, 2]), { headers: { 'x-root': channel.encodeHeader(root) } });
    await channel.invoke('%61pp.version');
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/__ipc/write_image');
    expect(init.headers).toEqual({
      'content-type': 'application/octet-stream',
      'x-root': '%2Fdatos%2FJos%C3%A9%2B%C3%91u%20%26%20Co%2F%2541',
      'x-vireta-token': 'ab12',
    });
    expect(decodeURIComponent((init.headers as Record<string, string>)['x-root'])).toBe(root);
    expect((fetch.mock.calls[1] as unknown as [string])[0]).toBe('/__ipc/%2561pp.version');
  });

  // Every rejection is a CodedError; offline is what fetch itself says, never a word in a text.
  it.each([
    {
      name: 'a coded failure',
      answer: () => new Response('DISK_FULL: No space left on device', { status: 500 }),
      code: 'DISK_FULL',
      message: 'No space left on device',
      detail: '',
    },
    {
      name: 'an uncoded failure',
      answer: () => new Response('Identificador inválido: ../x', { status: 400 }),
      code: 'ERROR',
      message: 'Identificador inválido: ../x',
      detail: '',
    },
    {
      name: 'a failure that says "failed to"',
      answer: () => new Response('failed to open the network file', { status: 500 }),
      code: 'ERROR',
      message: 'failed to open the network file',
      detail: '',
    },
    {
      name: 'no answer at all',
      answer: () => Promise.reject(new TypeError('Failed to fetch')),
      code: 'OFFLINE',
      message: 'No hay conexión con el proceso de Vireta',
      detail: 'Failed to fetch',
    },
  ])('rejects $name as a CodedError', async ({ answer, code, message, detail }) => {
    const { channel, fetch } = await serveChannel();
    fetch.mockImplementation(answer as never);
    const { CodedError } = await import('./errors');
    const err = await channel.invoke('read_project').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(CodedError);
    expect(err).toMatchObject({ code, message, detail });
  });
});

describe('a serve-mode tab whose token the running Vireta refuses', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it('fails every call from then on without sending it, and tells its listeners once', async () => {
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL('http://127.0.0.1:47615/#t=ab12');
    const fetch = vi.fn(async () => new Response('Forbidden', { status: 403 }));
    vi.stubGlobal('fetch', fetch);
    vi.resetModules();
    const channel = await import('./channel');
    const told = vi.fn();
    channel.onProcessLost(told);
    expect(channel.serveRefusal()).toBeNull();
    for (const command of ['write_project', 'read_project']) {
      await expect(channel.invoke(command)).rejects.toMatchObject({ code: 'RESTARTED', message: channel.RESTARTED_TEXT });
    }
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(told).toHaveBeenCalledTimes(1);
    expect(channel.serveRefusal()).toBe(channel.RESTARTED_TEXT);
  });

  it('a 403 with a text of a command is that command failure, not a refused tab', async () => {
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL('http://127.0.0.1:47615/#t=ab12');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('app.version not allowed by the permission set', { status: 403 })),
    );
    vi.resetModules();
    const channel = await import('./channel');
    await expect(channel.invoke('app.version')).rejects.toMatchObject({ code: 'ERROR' });
    expect(channel.serveRefusal()).toBeNull();
  });
});

describe('a serve-mode address pasted into the tab', () => {
  afterEach(() => vi.resetModules());

  it('with another token: kept for the reload; with its own, or none, nothing to do', async () => {
    const happyDOM = (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM;
    happyDOM.setURL('http://127.0.0.1:47615/#t=ab12');
    vi.resetModules();
    const channel = await import('./channel');
    expect(location.hash).toBe('');
    for (const hash of ['', '#t=ab12']) {
      happyDOM.setURL(`http://127.0.0.1:47615/${hash}`);
      expect(channel.tookNewAddress()).toBe(false);
    }
    expect(sessionStorage.getItem('vireta.serveToken')).toBe('ab12');
    happyDOM.setURL('http://127.0.0.1:47615/#t=cd34');
    expect(channel.tookNewAddress()).toBe(true);
    expect(sessionStorage.getItem('vireta.serveToken')).toBe('cd34');
  });
});

describe('invoke in a plain browser', () => {
  it('rejects at once with a CodedError and sends nothing', async () => {
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL('http://localhost:5173/');
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    vi.resetModules();
    const { invoke } = await import('./channel');
    const { CodedError } = await import('./errors');
    const err = await invoke('read_project').catch((e: unknown) => e);
    expect(err).toBeInstanceOf(CodedError);
    expect(err).toMatchObject({ code: 'NOT_AVAILABLE', message: 'La función nativa «read_project» no está disponible en el navegador' });
    expect(fetch).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});

describe('the event stream in serve mode', () => {
  // An EventSource as the browser's behaves: it retries a dropped stream by itself
  // (CONNECTING) and gives up on a refused one (CLOSED).
  class FakeEventSource {
    static readonly CONNECTING = 0;
    static readonly OPEN = 1;
    static readonly CLOSED = 2;
    static opened: FakeEventSource[] = [];
    readyState = FakeEventSource.CONNECTING;
    onopen: (() => void) | null = null;
    onmessage: ((e: { data: string }) => void) | null = null;
    onerror: (() => void) | null = null;
    constructor(readonly url: string) {
      FakeEventSource.opened.push(this);
    }
    answer() {
      this.readyState = FakeEventSource.OPEN;
      this.onopen?.();
    }
    send(event: string, payload: unknown) {
      this.onmessage?.({ data: JSON.stringify({ event, payload }) });
    }
    fail(readyState: number) {
      this.readyState = readyState;
      this.onerror?.();
    }
  }
  const latest = () => FakeEventSource.opened[FakeEventSource.opened.length - 1];

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  async function serveChannel(answer = () => new Response('null', { headers: { 'content-type': 'application/json' } })) {
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL('http://127.0.0.1:47615/#t=ab12');
    FakeEventSource.opened = [];
    vi.stubGlobal('EventSource', FakeEventSource);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => answer()),
    );
    vi.useFakeTimers();
    vi.resetModules();
    return import('./channel');
  }

  it('asks again after a refusal, less often each time up to a bound, and listeners hear the new stream', async () => {
    const channel = await serveChannel();
    const heard = vi.fn();
    channel.listen('app-close-requested', heard);
    expect(FakeEventSource.opened.map((s) => s.url)).toEqual(['/__events?t=ab12']);

    // Each refusal is asked again after its pause, no sooner.
    for (const pause of [1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000]) {
      const refused = latest();
      refused.fail(FakeEventSource.CLOSED);
      vi.advanceTimersByTime(pause - 1);
      expect(latest()).toBe(refused);
      vi.advanceTimersByTime(1);
      expect(latest()).not.toBe(refused);
    }

    // Once a stream is answered, a later refusal is asked again after the first pause.
    latest().answer();
    latest().send('app-close-requested', null);
    expect(heard).toHaveBeenCalledTimes(1);
    const refused = latest();
    refused.fail(FakeEventSource.CLOSED);
    vi.advanceTimersByTime(1_000);
    expect(latest()).not.toBe(refused);
    expect(latest().url).toBe('/__events?t=ab12');
    latest().answer();
    latest().send('app-close-requested', null);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it('leaves a dropped stream to the browser, which retries it itself', async () => {
    const channel = await serveChannel();
    channel.listen('app-close-requested', () => undefined);
    latest().answer();
    latest().fail(FakeEventSource.CONNECTING);
    vi.advanceTimersByTime(120_000);
    expect(FakeEventSource.opened).toHaveLength(1);
  });

  it('asks no more once the tab’s token was refused', async () => {
    const channel = await serveChannel(() => new Response('Forbidden', { status: 403 }));
    channel.listen('app-close-requested', () => undefined);
    await expect(channel.invoke('read_project')).rejects.toMatchObject({ code: 'RESTARTED' });
    latest().fail(FakeEventSource.CLOSED);
    vi.advanceTimersByTime(120_000);
    expect(FakeEventSource.opened).toHaveLength(1);
  });
});

describe('invoke in the window', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it('takes a packed answer as the answer it packs, and an unpacked one as it is', async () => {
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL('vireta://app/');
    const record = { id: 'p_1', notes: 'ñ'.repeat(1 << 16) };
    const answers = [
      new Response(gzipSync(JSON.stringify(record)), { headers: { 'content-type': 'application/json', 'x-vireta-packed': 'gzip' } }),
      new Response(JSON.stringify(record), { headers: { 'content-type': 'application/json' } }),
    ];
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => answers.shift()),
    );
    vi.resetModules();
    const channel = await import('./channel');
    expect(channel.TRANSPORT).toBe('window');
    expect(await channel.invoke('read_project')).toEqual(record);
    expect(await channel.invoke('read_project')).toEqual(record);
  });
});
