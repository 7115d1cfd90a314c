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
});
