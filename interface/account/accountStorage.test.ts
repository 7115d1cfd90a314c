import { afterEach, describe, expect, it } from 'vitest';
import {
  ACCOUNT_SERVER_KEY,
  DEFAULT_ACCOUNT_SERVER,
  getAccountServer,
  isValidEmail,
  normalizeEmail,
  normalizeServerAddress,
  readOfflineLogins,
  readProfiles,
  readSession,
  setAccountServer,
} from './accountStorage';

afterEach(() => localStorage.clear());

describe('normalisation', () => {
  it.each([
    { name: 'spaces and capitals', email: '  Ana.Perez@Lab.ORG ', out: 'ana.perez@lab.org' },
    { name: 'already clean', email: 'a@b.co', out: 'a@b.co' },
  ])('e-mail: $name', ({ email, out }) => expect(normalizeEmail(email)).toBe(out));

  it.each([
    { name: 'trailing slashes and blanks', address: ' https://cuentas.lab.org/// ', out: 'https://cuentas.lab.org' },
    { name: 'a path keeps its inner slashes', address: 'https://lab.org/api/', out: 'https://lab.org/api' },
    { name: 'empty', address: '  ', out: '' },
  ])('server: $name', ({ address, out }) => expect(normalizeServerAddress(address)).toBe(out));

  it.each([
    { email: 'ana@lab.org', ok: true },
    { email: '  ana@lab.org  ', ok: true },
    { email: 'ana@sub.lab.org', ok: true },
    { email: 'a.b@c.d', ok: true },
    { email: '', ok: false },
    { email: 'ana@lab', ok: false },
    { email: 'ana lab@x.org', ok: false },
    { email: 'ana@@lab.org', ok: false },
    { email: '@lab.org', ok: false },
    { email: 'ana@lab.', ok: false },
  ])('isValidEmail("$email") is $ok', ({ email, ok }) => expect(isValidEmail(email)).toBe(ok));
});

describe('stored values', () => {
  it.each([
    { name: 'absent', stored: null },
    { name: 'not JSON', stored: '{oops' },
    { name: 'an array', stored: '[1]' },
    { name: 'without an e-mail', stored: '{"name":"Ana"}' },
  ])('an unreadable session ($name) reads as none', ({ stored }) => {
    if (stored !== null) localStorage.setItem('vireta.session', stored);
    expect(readSession()).toBeNull();
  });

  it('malformed profiles and offline logins read as empty', () => {
    localStorage.setItem('vireta.accounts', 'null');
    localStorage.setItem('vireta.offlineLogins', '"x"');
    expect(readProfiles()).toEqual({});
    expect(readOfflineLogins()).toEqual({});
  });

  it.each([
    { name: 'absent: the built-in default', stored: null, out: DEFAULT_ACCOUNT_SERVER },
    { name: 'empty: local profiles', stored: '', out: '' },
    { name: 'trailing slashes are dropped', stored: 'https://cuentas.lab.org//', out: 'https://cuentas.lab.org' },
  ])('account server $name', ({ stored, out }) => {
    if (stored !== null) localStorage.setItem(ACCOUNT_SERVER_KEY, stored);
    expect(getAccountServer()).toBe(out);
  });

  it('stores the address normalised and null forgets the choice', () => {
    setAccountServer(' https://cuentas.lab.org/ ');
    expect(localStorage.getItem(ACCOUNT_SERVER_KEY)).toBe('https://cuentas.lab.org');
    setAccountServer('');
    expect(localStorage.getItem(ACCOUNT_SERVER_KEY)).toBe('');
    setAccountServer(null);
    expect(localStorage.getItem(ACCOUNT_SERVER_KEY)).toBeNull();
  });
});
