import '../storeForTests.testkit';
import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../store';
import { IDLE_RUNNER } from '../store/shellSlice';
import { testProject } from '../../projects/testProject.testkit';
import { KeyBanner } from './KeyBanner';

const initial = useAppStore.getState();

beforeEach(() => {
  useAppStore.setState(
    {
      ...initial,
      project: testProject(),
      online: true,
      runner: IDLE_RUNNER,
      toasts: [],
      keyStatus: { gemini: 'missing', openai: 'valid', anthropic: 'missing' },
      updateProject: vi.fn(),
    },
    true,
  );
});

describe('KeyBanner', () => {
  it('offers the provider that has a key and moves the project to it', () => {
    render(<KeyBanner tab="analysis" />);
    expect(screen.getByText('Falta la clave de API de Google Gemini.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Usar ChatGPT' }));
    const update = vi.mocked(useAppStore.getState().updateProject);
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0][0](testProject())).toMatchObject({ provider: 'openai', model: 'gpt-5' });
    expect(useAppStore.getState().toasts.map((t) => [t.kind, t.text])).toEqual([['ok', 'Este proyecto ahora usa ChatGPT']]);
  });

  it('cannot change the provider while a run is active', () => {
    useAppStore.setState({ runner: { ...IDLE_RUNNER, analysisId: 'a_1', active: true } });
    render(<KeyBanner tab="analysis" />);
    const button = screen.getByRole('button', { name: 'Usar ChatGPT' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.click(button);
    expect(useAppStore.getState().updateProject).not.toHaveBeenCalled();
  });

  it('offers only the settings when no provider has a key', () => {
    useAppStore.setState({ keyStatus: { gemini: 'missing', openai: 'missing', anthropic: 'invalid' } });
    render(<KeyBanner tab="documents" />);
    expect(screen.queryByRole('button', { name: /^Usar/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Configurar' }));
    expect(useAppStore.getState().view).toEqual({ kind: 'settings', from: 'project' });
  });
});
