import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { changePassword, requestPasswordReset, resetLocalPassword, signIn, signUp } from './accounts';
import { readProfiles, readSession } from './accountStorage';
import { hashPassword } from './passwordHash';

beforeEach(() => localStorage.setItem('vireta.accountServer', ''));
afterEach(() => localStorage.clear());

const PW = 'correcta-1';

describe('local profiles', () => {
  it('sign-up stores a salted hash under the normalised e-mail and opens the session', async () => {
    const user = await signUp('  ', '  Ana.Perez@Lab.ORG ', PW);
    expect(user).toEqual({ email: 'ana.perez@lab.org', name: 'ana.perez', method: 'password' });
    expect(readSession()).toEqual(user);
    const profile = readProfiles()['ana.perez@lab.org'];
    expect(profile.name).toBe('ana.perez');
    expect(profile.salt).toMatch(/^[A-Za-z0-9+/]{22}==$/);
    expect(profile.hash).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(await hashPassword(PW, profile.salt)).toBe(profile.hash);
    expect(JSON.stringify(profile)).not.toContain(PW);
  });

  it.each([
    { name: 'invalid e-mail', email: 'ana@lab', pw: PW, message: 'Ingresá un email válido' },
    { name: 'password of 7', email: 'ana@lab.org', pw: '1234567', message: 'La contraseña debe tener al menos 8 caracteres' },
  ])('sign-up refuses an $name and stores nothing', async ({ email, pw, message }) => {
    await expect(signUp('Ana', email, pw)).rejects.toThrow(message);
    expect(readProfiles()).toEqual({});
    expect(readSession()).toBeNull();
  });

  it('sign-up refuses an e-mail that already has a profile, whatever its case', async () => {
    await signUp('Ana', 'ana@lab.org', PW);
    localStorage.removeItem('vireta.session');
    await expect(signUp('Otra', 'ANA@lab.org', 'otra-clave-1')).rejects.toThrow('Ya existe un perfil con ese email en este equipo');
    expect(readProfiles()['ana@lab.org'].name).toBe('Ana');
    expect(readSession()).toBeNull();
  });

  it.each([
    { name: 'wrong password', email: 'ana@lab.org', pw: 'incorrecta' },
    { name: 'unknown e-mail', email: 'beto@lab.org', pw: PW },
  ])('sign-in with a $name fails the same way and opens nothing', async ({ email, pw }) => {
    await signUp('Ana', 'ana@lab.org', PW);
    localStorage.removeItem('vireta.session');
    await expect(signIn(email, pw)).rejects.toThrow('Email o contraseña incorrectos');
    expect(readSession()).toBeNull();
  });

  it('sign-in takes the e-mail in any case and the name of the profile', async () => {
    await signUp('Ana Pérez', 'ana@lab.org', PW);
    localStorage.removeItem('vireta.session');
    expect(await signIn(' ANA@lab.org', PW)).toEqual({ email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' });
  });

  it('a password reset needs no old password, draws a new salt and replaces the old password', async () => {
    await signUp('Ana', 'ana@lab.org', PW);
    const before = readProfiles()['ana@lab.org'];
    await resetLocalPassword('Ana@Lab.org', 'nueva-clave');
    const after = readProfiles()['ana@lab.org'];
    expect(after.salt).not.toBe(before.salt);
    expect(after.name).toBe('Ana');
    await expect(signIn('ana@lab.org', PW)).rejects.toThrow('Email o contraseña incorrectos');
    await expect(signIn('ana@lab.org', 'nueva-clave')).resolves.toMatchObject({ email: 'ana@lab.org' });
  });

  it.each([
    { name: 'unknown profile', email: 'beto@lab.org', pw: 'nueva-clave', message: 'No hay un perfil con ese email en este equipo' },
    { name: 'short password', email: 'ana@lab.org', pw: 'corta', message: 'La contraseña debe tener al menos 8 caracteres' },
  ])('a password reset refuses an $name', async ({ email, pw, message }) => {
    await signUp('Ana', 'ana@lab.org', PW);
    await expect(resetLocalPassword(email, pw)).rejects.toThrow(message);
  });

  it('a reset link needs an account server', async () => {
    await expect(requestPasswordReset('ana@lab.org')).rejects.toThrow('Sin servidor de cuentas la contraseña se restablece en este equipo');
  });

  it('changing the password checks the current one', async () => {
    await signUp('Ana', 'ana@lab.org', PW);
    await expect(changePassword('incorrecta', 'nueva-clave')).rejects.toThrow('La contraseña actual no es correcta');
    await expect(changePassword(PW, 'corta')).rejects.toThrow('La contraseña nueva debe tener al menos 8 caracteres');
    await changePassword(PW, 'nueva-clave');
    await expect(signIn('ana@lab.org', 'nueva-clave')).resolves.toMatchObject({ name: 'Ana' });
  });
});
