import '../storeForTests.testkit';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { testProject } from '../../projects/testProject.testkit';
import { saveRecordAs } from '../../projects/unsavedCopy';
import { useAppStore } from '../store';
import { DAMAGED_TITLE, GONE_TITLE, SaveConflictDialog } from './SaveConflictDialog';

vi.mock('../../projects/unsavedCopy', async (original) => ({
  ...(await original<typeof import('../../projects/unsavedCopy')>()),
  saveRecordAs: vi.fn(),
}));

const initial = useAppStore.getState();

beforeEach(() => {
  vi.mocked(saveRecordAs).mockReset();
  useAppStore.setState(
    {
      ...initial,
      project: testProject(),
      save: { status: 'error', conflict: true, damaged: true },
      toasts: [],
      retryRefusedSave: vi.fn(async () => undefined),
    },
    true,
  );
});

describe.each([
  { name: 'damaged', title: DAMAGED_TITLE, props: { damaged: true } },
  { name: 'gone', title: GONE_TITLE, props: { gone: true } },
])('the $name dialog', ({ title, props }) => {
  it.each([
    { written: true, closes: true },
    { written: false, closes: false },
  ])('"Guardar en un archivo…" with the file written: $written closes it: $closes', async ({ written, closes }) => {
    vi.mocked(saveRecordAs).mockResolvedValue(written);
    const onClose = vi.fn();
    render(<SaveConflictDialog {...props} onClose={onClose} />);
    expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Guardar en un archivo…' }));
    await waitFor(() => expect(saveRecordAs).toHaveBeenCalledTimes(1));
    // Past the dialog's own wait for the file.
    await vi.mocked(saveRecordAs).mock.results[0].value;
    expect(useAppStore.getState().toasts.length).toBe(written ? 1 : 0);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it('"Reintentar" asks for the save again; "Descartar los cambios" asks before anything', () => {
    const onClose = vi.fn();
    render(<SaveConflictDialog {...props} onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Descartar los cambios' }));
    expect(screen.getByRole('dialog', { name: '¿Descartar los cambios?' })).toBeTruthy();
    expect(useAppStore.getState().project).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    expect(useAppStore.getState().retryRefusedSave).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
