import { describe, expect, it } from 'vitest';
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
  ])('$value', ({ value, encoded }) => {
    expect(encodeHeader(value)).toBe(encoded);
  });
});
