import '../app/storeForTests.testkit';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ProviderId } from '../providers/catalog';
import { useAppStore } from '../ground/store';
import { IDLE_RUNNER } from '../app/store/shellSlice';
import { testProject } from '../projects/testProject.testkit';
import { channel, type Answer } from '../ground/channel.testkit';
import { SettingsScreen } from './SettingsScreen';

vi.mock('../ground/channel', () => import('../ground/channel.testkit').then((kit) => kit.channelModule('serve')));

// The keyring and the Cellpose check as the screen reaches them; a command named in `fail` is refused.
const native = {
  stored: new Set<string>(),
  fail: {} as Record<string, string>,
  cellpose: '4.0.6',
};
type ProviderArgs = { provider: string };
const nativeAnswers: Record<string, Answer> = {
  has_api_key: ({ provider }: ProviderArgs) => native.stored.has(provider),
  set_api_key: ({ provider }: ProviderArgs) => void native.stored.add(provider),
  delete_api_key: ({ provider }: ProviderArgs) => void native.stored.delete(provider),
  cellpose_check: () => native.cellpose,
  provider_request: () => ({ models: [{ name: 'models/gemini-3.8-flash', supportedGenerationMethods: ['generateContent'] }] }),
};
const unlessFailing =
  (command: string, answer: Answer): Answer =>
  (args) => {
    if (native.fail[command]) throw native.fail[command];
    return answer(args);
  };
const argsOf = (command: string) => channel.calls().find(([c]) => c === command)?.[1];

const initial = useAppStore.getState();
const testKey = vi.fn(async (_provider: ProviderId) => true);
const KEY = 'AIzaSyTheSecretKey123';

function card(name: string) {
  return within(screen.getByRole('region', { name }));
}
const toasts = () => useAppStore.getState().toasts.map((t) => `${t.kind}: ${t.text}`);
const commands = () => channel.calls().map(([command]) => command);

beforeEach(() => {
  native.stored = new Set(['openai']);
  native.fail = {};
  native.cellpose = '4.0.6';
  channel.reset(Object.fromEntries(Object.entries(nativeAnswers).map(([command, answer]) => [command, unlessFailing(command, answer)])));
  testKey.mockReset();
  testKey.mockImplementation(async (provider) => {
    useAppStore.setState((s) => ({
      keyStatus: { ...s.keyStatus, [provider]: 'valid' },
      availableModels: { ...s.availableModels, [provider]: ['gemini-3.8-flash'] },
    }));
    return true;
  });
  useAppStore.setState(
    {
      ...initial,
      user: { email: 'ana@lab.org', name: 'Ana Pérez', method: 'password' },
      runner: IDLE_RUNNER,
      toasts: [],
      project: null,
      view: { kind: 'settings' },
      keyStatus: { gemini: 'missing', openai: 'unknown', anthropic: 'missing' },
      keyError: {},
      availableModels: {},
      testKey,
    },
    true,
  );
  useAppStore.setState({ settings: { ...initial.settings, projectsDir: '/home/ana/Vireta', prices: {} } });
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('API keys', () => {
  it('a provider without a key edits at once; saving stores, tests and locks the field without showing the key', async () => {
    render(<SettingsScreen />);
    const gemini = card('Google Gemini');
    expect(gemini.queryByRole('button', { name: 'Cancelar' })).toBeNull();
    const save = gemini.getByRole('button', { name: 'Guardar' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    const field = gemini.getByLabelText('Clave de API') as HTMLInputElement;
    expect(field.type).toBe('password');
    fireEvent.change(field, { target: { value: KEY } });
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));

    await waitFor(() => expect(gemini.getByRole('button', { name: 'Reemplazar' })).toBeTruthy());
    expect(argsOf('set_api_key')).toEqual({ provider: 'gemini', key: KEY });
    expect(testKey).toHaveBeenCalledWith('gemini');
    expect(toasts()).toContain('ok: Clave de Google Gemini guardada y verificada');
    expect(gemini.getByText('Válida')).toBeTruthy();
    expect(gemini.getByText('1 modelo disponible con esta clave')).toBeTruthy();
    expect(document.body.innerHTML.includes(KEY)).toBe(false);
    expect(JSON.stringify(localStorage).includes(KEY)).toBe(false);
  });

  it('a failed test after saving says so, and a failed save keeps the typed key unsaved', async () => {
    testKey.mockResolvedValueOnce(false);
    render(<SettingsScreen />);
    const gemini = card('Google Gemini');
    fireEvent.change(gemini.getByLabelText('Clave de API'), { target: { value: KEY } });
    await act(async () => fireEvent.click(gemini.getByRole('button', { name: 'Guardar' })));
    expect(toasts()).toContain('error: Clave guardada, pero la prueba falló');

    const anthropic = card('Anthropic');
    native.fail.set_api_key = 'No se pudo guardar en el llavero: locked';
    fireEvent.change(anthropic.getByLabelText('Clave de API'), { target: { value: 'sk-ant-x' } });
    await act(async () => fireEvent.click(anthropic.getByRole('button', { name: 'Guardar' })));
    expect(toasts()).toContain('error: No se pudo guardar en el llavero: locked');
    expect((anthropic.getByLabelText('Clave de API') as HTMLInputElement).value).toBe('sk-ant-x');
    expect(testKey).not.toHaveBeenCalledWith('anthropic');
  });

  it('a new key takes no verdict from the key it replaced when its test cannot judge it', async () => {
    useAppStore.setState({ keyStatus: { gemini: 'missing', openai: 'invalid', anthropic: 'missing' }, keyError: { openai: 'Incorrect API key' } });
    testKey.mockResolvedValueOnce(false);
    render(<SettingsScreen />);
    const openai = card('OpenAI');
    fireEvent.click(openai.getByRole('button', { name: 'Reemplazar' }));
    fireEvent.change(openai.getByLabelText('Clave de API'), { target: { value: 'sk-new' } });
    await act(async () => fireEvent.click(openai.getByRole('button', { name: 'Guardar' })));
    expect(useAppStore.getState().keyStatus.openai).toBe('unknown');
    expect(openai.queryByRole('alert')).toBeNull();
  });

  it('"Probar conexión" on a typed key shows its verdict on that card only, and stores nothing', async () => {
    render(<SettingsScreen />);
    const gemini = card('Google Gemini');
    fireEvent.change(gemini.getByLabelText('Clave de API'), { target: { value: ' AIza-typed ' } });
    await act(async () => fireEvent.click(gemini.getByRole('button', { name: 'Probar conexión' })));
    expect(argsOf('provider_request')).toMatchObject({ provider: 'gemini', keyOverride: 'AIza-typed' });
    expect(gemini.getByText('Válida')).toBeTruthy();
    expect(testKey).not.toHaveBeenCalled();
    expect(commands()).not.toContain('set_api_key');
    // Elsewhere the provider still has no key: the badge, the banners and the runs read this.
    expect(useAppStore.getState().keyStatus.gemini).toBe('missing');
    // The typed key is still there to be saved; editing it drops the verdict on the old text.
    expect((gemini.getByLabelText('Clave de API') as HTMLInputElement).value).toBe(' AIza-typed ');
    fireEvent.change(gemini.getByLabelText('Clave de API'), { target: { value: 'AIza-otra' } });
    expect(gemini.queryByText('Válida')).toBeNull();
  });

  it('"Probar conexión" without a typed key tests the stored one for everyone', async () => {
    render(<SettingsScreen />);
    await act(async () => fireEvent.click(card('OpenAI').getByRole('button', { name: 'Probar conexión' })));
    expect(testKey).toHaveBeenLastCalledWith('openai');
  });

  it('a test the provider was too busy to answer keeps the badge and says so, until the key is removed', async () => {
    const notice = 'El proveedor no responde; la clave no se pudo verificar. Probá de nuevo en un rato. (Overloaded)';
    useAppStore.setState({ keyStatus: { gemini: 'missing', openai: 'valid', anthropic: 'missing' }, keyNotice: { openai: notice } });
    render(<SettingsScreen />);
    const openai = card('OpenAI');
    expect(openai.getByText('Válida')).toBeTruthy();
    expect(openai.getByRole('status').textContent).toBe(notice);
    expect(openai.queryByRole('alert')).toBeNull();

    await act(async () => fireEvent.click(openai.getByRole('button', { name: 'Quitar' })));
    expect(openai.queryByRole('status')).toBeNull();
  });

  it('"Quitar" deletes without asking and returns to editing; a failed delete changes nothing on the card', async () => {
    useAppStore.setState({ keyStatus: { gemini: 'missing', openai: 'invalid', anthropic: 'missing' }, keyError: { openai: 'Incorrect API key' } });
    render(<SettingsScreen />);
    const openai = card('OpenAI');
    expect(openai.getByRole('alert').textContent).toBe('Incorrect API key');

    native.fail.delete_api_key = 'El llavero está bloqueado';
    await act(async () => fireEvent.click(openai.getByRole('button', { name: 'Quitar' })));
    expect(openai.getByRole('button', { name: 'Reemplazar' })).toBeTruthy();
    expect(toasts()).toContain('error: El llavero está bloqueado');

    delete native.fail.delete_api_key;
    await act(async () => fireEvent.click(openai.getByRole('button', { name: 'Quitar' })));
    expect(native.stored.has('openai')).toBe(false);
    expect(useAppStore.getState().keyStatus.openai).toBe('missing');
    expect(useAppStore.getState().keyError.openai).toBeUndefined();
    expect(openai.getByText('Sin cargar')).toBeTruthy();
    expect(openai.queryByRole('button', { name: 'Cancelar' })).toBeNull();
    expect((openai.getByRole('button', { name: 'Probar conexión' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('prices', () => {
  it('a decimal comma commits, letters restore the price, an emptied field stores 0, and the override resets', () => {
    render(<SettingsScreen />);
    const input = screen.getByLabelText('Precio de entrada de gpt-5') as HTMLInputElement;
    expect(input.value).toBe('1,25');
    fireEvent.change(input, { target: { value: '0,5' } });
    fireEvent.blur(input);
    expect(useAppStore.getState().settings.prices['gpt-5']).toEqual({ input: 0.5, output: 10 });
    expect(input.value).toBe('0,5');

    fireEvent.change(input, { target: { value: 'abc' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(input.value).toBe('0,5');
    fireEvent.change(input, { target: { value: '' } });
    fireEvent.blur(input);
    expect(useAppStore.getState().settings.prices['gpt-5']).toEqual({ input: 0, output: 10 });

    fireEvent.click(screen.getByRole('button', { name: 'Restablecer' }));
    expect(useAppStore.getState().settings.prices).toEqual({});
  });

  it('the open project\'s unpriced model warns; "Agregar" gives it a price of 0 that can be removed', () => {
    useAppStore.setState({ project: testProject({ model: 'llama-4' }) });
    render(<SettingsScreen />);
    const row = () => within(screen.getByText('llama-4').closest('tr')!);
    expect(row().getByText('sin precio')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Otro modelo'), { target: { value: ' llama-4 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
    expect(useAppStore.getState().settings.prices['llama-4']).toEqual({ input: 0, output: 0 });
    expect(row().queryByText('sin precio')).toBeNull();
    fireEvent.click(row().getByTitle('Quitar el precio'));
    expect(useAppStore.getState().settings.prices).toEqual({});
  });
});

describe('local model', () => {
  it('records the Cellpose version, shows a failure until the next test, and a new Python clears the version', async () => {
    render(<SettingsScreen />);
    const local = card('Modelo local');
    expect(local.getByText('Sin verificar')).toBeTruthy();
    await act(async () => fireEvent.click(local.getByRole('button', { name: 'Probar' })));
    expect(argsOf('cellpose_check')).toEqual({ python: 'python3' });
    expect(local.getByText('Cellpose 4.0.6')).toBeTruthy();

    fireEvent.change(local.getByLabelText('Diámetro (px)'), { target: { value: '-3' } });
    fireEvent.change(local.getByLabelText('Modelo'), { target: { value: 'nuclei' } });
    expect(useAppStore.getState().settings.localModel).toMatchObject({ diameter: 0, model: 'nuclei', verified: '4.0.6' });

    native.fail.cellpose_check = 'Python funciona, pero Cellpose no está instalado (pip install cellpose)';
    await act(async () => fireEvent.click(local.getByRole('button', { name: 'Probar' })));
    expect(local.getByRole('alert').textContent).toBe(native.fail.cellpose_check);
    expect(local.getByText('Sin verificar')).toBeTruthy();

    delete native.fail.cellpose_check;
    await act(async () => fireEvent.click(local.getByRole('button', { name: 'Probar' })));
    expect(local.queryByRole('alert')).toBeNull();
    fireEvent.change(local.getByLabelText('Python'), { target: { value: '/opt/venv/bin/python' } });
    expect(useAppStore.getState().settings.localModel.verified).toBeUndefined();
  });

  it('"Otro…" turns the model into a trimmed text field, and "Lista" returns to cyto3', () => {
    render(<SettingsScreen />);
    const local = card('Modelo local');
    fireEvent.change(local.getByLabelText('Modelo'), { target: { value: '__other__' } });
    fireEvent.change(local.getByLabelText('Modelo'), { target: { value: ' /modelos/linfo ' } });
    expect(useAppStore.getState().settings.localModel.model).toBe('/modelos/linfo');
    fireEvent.click(local.getByRole('button', { name: 'Lista' }));
    expect((local.getByLabelText('Modelo') as HTMLSelectElement).value).toBe('cyto3');
  });
});

describe('other rows', () => {
  it('writes the theme and the default provider, and sends the donation event', () => {
    const donate = vi.fn();
    window.addEventListener('vireta:donate', donate);
    render(<SettingsScreen />);
    const theme = within(screen.getByRole('group', { name: 'Tema' }));
    fireEvent.click(theme.getByRole('button', { name: 'Claro' }));
    expect(useAppStore.getState().settings.theme).toBe('light');
    expect(theme.getByRole('button', { name: 'Claro' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(screen.getByLabelText('Proveedor predeterminado'), { target: { value: 'anthropic' } });
    expect(useAppStore.getState().settings.defaultProvider).toBe('anthropic');
    fireEvent.click(screen.getByRole('button', { name: 'Donar' }));
    expect(donate).toHaveBeenCalledTimes(1);
    window.removeEventListener('vireta:donate', donate);
  });

  it('"Cambiar…" is off while an analysis runs', () => {
    useAppStore.setState({ runner: { ...IDLE_RUNNER, active: true } });
    render(<SettingsScreen />);
    expect((screen.getByRole('button', { name: 'Cambiar…' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTitle('/home/ana/Vireta')).toBeTruthy();
  });

  it('returns to the project view it came from', () => {
    const project = testProject();
    useAppStore.setState({
      project,
      view: { kind: 'settings', from: 'project' },
      back: { view: { kind: 'project', tab: 'results' }, focus: { analysisId: 'a1' } },
    });
    render(<SettingsScreen />);
    fireEvent.click(screen.getByRole('button', { name: `Volver a ${project.name}` }));
    expect(useAppStore.getState().view).toEqual({ kind: 'project', tab: 'results' });
    expect(useAppStore.getState().focus).toEqual({ analysisId: 'a1' });
  });

  it('describes a local profile and signs out', async () => {
    const logout = vi.fn(async () => undefined);
    useAppStore.setState({ logout });
    render(<SettingsScreen />);
    expect(screen.getByText('ana@lab.org · Perfil local en este equipo')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cerrar sesión' })));
    expect(logout).toHaveBeenCalled();
  });

  it('with a server saved while signed in as a local profile, notes the pending change; the password dialog checks the repeat', () => {
    localStorage.setItem('vireta.accountServer', 'https://cuentas.lab.org');
    render(<SettingsScreen />);
    expect(screen.getByText('cuentas.lab.org')).toBeTruthy();
    expect(screen.getByText(/La sesión actual sigue como perfil local\. El cambio se aplica/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Conectar' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Cambiar contraseña' }));
    const dialog = within(screen.getByRole('dialog'));
    fireEvent.change(dialog.getByLabelText('Contraseña nueva'), { target: { value: 'nueva-clave-1' } });
    fireEvent.change(dialog.getByLabelText('Repetir contraseña nueva'), { target: { value: 'nueva-clave-2' } });
    fireEvent.click(dialog.getByRole('button', { name: 'Guardar' }));
    expect(dialog.getByRole('alert').textContent).toBe('Las contraseñas nuevas no coinciden');
  });
});
