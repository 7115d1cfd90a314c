import '../../app/storeForTests.testkit';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../ground/store';
import { readProfiles, readSession } from '../accountStorage';
import { signUp } from '../accounts';
import { resetAccountClientForTests } from '../serverSession';
import { fakeServer, json, SERVER } from '../testServer.testkit';
import { serverHost } from './loginModel';
import { LoginScreen } from './LoginScreen';

const initial = useAppStore.getState();

beforeEach(() => {
  useAppStore.setState({ ...initial, user: null, toasts: [], loadSummaries: async () => undefined }, true);
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  resetAccountClientForTests();
  vi.restoreAllMocks();
});

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const alertText = async () => (await screen.findByRole('alert')).textContent;
const heading = () => screen.getByRole('heading', { level: 1 }).textContent;

function show(server = '') {
  localStorage.setItem('vireta.accountServer', server);
  render(<LoginScreen />);
}

describe('LoginScreen with local profiles', () => {
  it('creates a profile and hands the user to the store', async () => {
    show();
    expect(heading()).toBe('Iniciar sesión');
    expect(screen.getByText('Perfiles locales en este equipo ·', { exact: false })).toBeTruthy();
    type('Email', 'ana@lab.org');
    type('Contraseña', 'algo');
    press('Crear perfil');
    expect(heading()).toBe('Crear perfil local');
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('ana@lab.org');
    expect((screen.getByLabelText('Contraseña') as HTMLInputElement).value).toBe('');
    type('Nombre', 'Ana Pérez');
    type('Contraseña', 'correcta-1');
    type('Repetir contraseña', 'correcta-1');
    press('Crear perfil');
    await waitFor(() => expect(useAppStore.getState().user).toEqual({ email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' }));
    expect(readSession()?.email).toBe('ana@lab.org');
  });

  it.each([
    { name: 'an empty e-mail', email: '', pw: 'correcta-1', pw2: 'correcta-1', out: 'Ingresá un email válido' },
    { name: 'different passwords, before the length', email: 'ana@lab.org', pw: 'corta', pw2: 'otra', out: 'Las contraseñas no coinciden' },
    { name: 'equal passwords of 7', email: 'ana@lab.org', pw: '1234567', pw2: '1234567', out: 'La contraseña debe tener al menos 8 caracteres' },
  ])('sign-up with $name shows an error and creates nothing', async ({ email, pw, pw2, out }) => {
    show();
    press('Crear perfil');
    type('Email', email);
    type('Contraseña', pw);
    type('Repetir contraseña', pw2);
    press('Crear perfil');
    expect(await alertText()).toBe(out);
    expect(readProfiles()).toEqual({});
    expect(useAppStore.getState().user).toBeNull();
  });

  it('a wrong password keeps the form and says so', async () => {
    await signUp('Ana', 'ana@lab.org', 'correcta-1');
    localStorage.removeItem('vireta.session');
    show();
    type('Email', 'ana@lab.org');
    type('Contraseña', 'mala');
    press('Ingresar');
    expect(await alertText()).toBe('Email o contraseña incorrectos');
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('ana@lab.org');
    expect(useAppStore.getState().user).toBeNull();
  });

  it('a forgotten password is set again here and ends back at sign-in with a note', async () => {
    await signUp('Ana', 'ana@lab.org', 'correcta-1');
    localStorage.removeItem('vireta.session');
    show();
    press('Olvidé mi contraseña');
    expect(screen.getByRole('button', { name: 'Guardar contraseña' })).toBeTruthy();
    type('Email', 'ana@lab.org');
    type('Contraseña nueva', 'nueva-clave');
    type('Repetir contraseña', 'nueva-clave');
    press('Guardar contraseña');
    expect(await screen.findByText('Listo: ya podés ingresar con la contraseña nueva.')).toBeTruthy();
    expect(heading()).toBe('Iniciar sesión');
    type('Contraseña', 'nueva-clave');
    press('Ingresar');
    await waitFor(() => expect(useAppStore.getState().user?.email).toBe('ana@lab.org'));
  });

  it('never shows a Google button', () => {
    show();
    expect(screen.queryByRole('button', { name: /Google/ })).toBeNull();
  });
});

describe('LoginScreen with an account server', () => {
  it('a reset request hides the password fields and shows the answer at sign-in', async () => {
    const server = fakeServer();
    server.on('POST /v1/auth/password/forgot', () => json(200, { message: 'Te escribimos a ana@lab.org' }));
    show(SERVER);
    expect(screen.getByText('cuentas.lab.org')).toBeTruthy();
    press('Olvidé mi contraseña');
    expect(screen.queryByLabelText(/Contraseña/)).toBeNull();
    type('Email', 'ana@lab.org');
    press('Enviar enlace');
    expect(await screen.findByText('Te escribimos a ana@lab.org')).toBeTruthy();
    expect(heading()).toBe('Iniciar sesión');
  });

  it('an offline sign-in enters with a note', async () => {
    const server = fakeServer();
    server.on('POST /v1/auth/login', () =>
      json(200, {
        accessToken: 'a',
        refreshToken: 'r',
        user: { id: 'u', email: 'ana@lab.org', name: 'Ana', hasPassword: true },
      }),
    );
    const { signIn } = await import('../accounts');
    localStorage.setItem('vireta.accountServer', SERVER);
    await signIn('ana@lab.org', 'correcta-1');
    localStorage.removeItem('vireta.session');
    server.state.offline = true;
    show(SERVER);
    type('Email', 'ana@lab.org');
    type('Contraseña', 'correcta-1');
    press('Ingresar');
    await waitFor(() => expect(useAppStore.getState().user?.offline).toBe(true));
    expect(useAppStore.getState().toasts.map((t) => t.text)).toEqual(['Sin conexión: entraste con la cuenta guardada en este equipo.']);
  });
});

describe('AccountServerChooser', () => {
  it('refuses plain http, connects to a server that answers, and returns to local profiles', async () => {
    const server = fakeServer();
    server.on('GET /health', () => json(200, { ok: true }));
    show();
    press('Usar un servidor de cuentas');
    const input = screen.getByLabelText('Dirección del servidor de cuentas') as HTMLInputElement;
    expect(input.value).toBe('https://');
    type('Dirección del servidor de cuentas', 'http://cuentas.lab.org');
    press('Conectar');
    expect(await alertText()).toBe('La dirección tiene que empezar con https://');
    type('Dirección del servidor de cuentas', `${SERVER}/`);
    press('Conectar');
    await screen.findByText('cuentas.lab.org');
    expect(localStorage.getItem('vireta.accountServer')).toBe(SERVER);
    expect(screen.getByRole('button', { name: 'Crear cuenta' })).toBeTruthy();
    press('Cambiar');
    press('Usar perfiles locales en este equipo');
    expect(localStorage.getItem('vireta.accountServer')).toBe('');
    expect(screen.getByRole('button', { name: 'Crear perfil' })).toBeTruthy();
  });

  it.each([
    { address: 'https://cuentas.lab.org:8443/api', host: 'cuentas.lab.org:8443' },
    { address: 'cuentas del lab', host: 'cuentas del lab' },
  ])('names $address by "$host"', ({ address, host }) => expect(serverHost(address)).toBe(host));
});
