import '../../app/storeForTests.testkit';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Avatar } from './Avatar';
import { ConfirmDialog } from './ConfirmDialog';
import { Modal } from './Modal';
import { useFileDrop } from '../../images/useFileDrop';

function Stacked({ onOuter, onInner }: { onOuter: () => void; onInner: () => void }) {
  const [inner, setInner] = useState(true);
  return (
    <Modal title="Fuera" onClose={onOuter}>
      {inner && (
        <Modal
          title="Dentro"
          onClose={() => {
            onInner();
            setInner(false);
          }}
        />
      )}
    </Modal>
  );
}

describe('Modal', () => {
  it('closes one dialog per Escape, the top one first', () => {
    const onOuter = vi.fn();
    const onInner = vi.fn();
    render(<Stacked onOuter={onOuter} onInner={onInner} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onInner).toHaveBeenCalledTimes(1);
    expect(onOuter).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onOuter).toHaveBeenCalledTimes(1);
  });

  it('keeps Escape from the page behind it', () => {
    const behind = vi.fn();
    window.addEventListener('keydown', behind);
    render(<Modal title="x" onClose={() => undefined} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    window.removeEventListener('keydown', behind);
    expect(behind).not.toHaveBeenCalled();
  });

  it('closes on a press on the layer, not on the dialog', () => {
    const onClose = vi.fn();
    render(
      <Modal title="x" onClose={onClose}>
        cuerpo
      </Modal>,
    );
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('ConfirmDialog', () => {
  it.each([
    { name: 'exact text', typed: 'Linfocitos', enabled: true },
    { name: 'blanks at the ends', typed: '  Linfocitos ', enabled: true },
    { name: 'other letter case', typed: 'linfocitos', enabled: false },
    { name: 'nothing typed', typed: '', enabled: false },
  ])('required text: $name', ({ typed, enabled }) => {
    const onConfirm = vi.fn();
    const onClose = vi.fn();
    render(
      <ConfirmDialog
        title="Eliminar"
        body="¿Seguro?"
        confirmLabel="Eliminar"
        danger
        requireText="Linfocitos"
        onConfirm={onConfirm}
        onClose={onClose}
      />,
    );
    const input = screen.getByLabelText(/Para confirmar/);
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: typed } });
    expect((screen.getByRole('button', { name: 'Eliminar' }) as HTMLButtonElement).disabled).toBe(!enabled);
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onConfirm).toHaveBeenCalledTimes(enabled ? 1 : 0);
    expect(onClose).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it.each([
    { name: 'not dangerous: confirm button', danger: false, focused: 'Borrar' },
    { name: 'dangerous: Cancelar', danger: true, focused: 'Cancelar' },
  ])('initial focus, $name', ({ danger, focused }) => {
    render(<ConfirmDialog title="t" body="b" confirmLabel="Borrar" danger={danger} onConfirm={() => undefined} onClose={() => undefined} />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: focused }));
  });
});

describe('Avatar', () => {
  const base = { name: 'Ana Pérez', email: 'ana@lab.org' };
  it.each([
    { name: 'no picture', picture: undefined, img: false },
    { name: 'remote picture is never loaded', picture: 'https://lh3.example.com/a.jpg', img: false },
    { name: 'picture null', picture: null, img: false },
    { name: 'data picture', picture: 'data:image/png;base64,iVBORw0KGgo=', img: true },
  ])('$name', ({ picture, img }) => {
    const { container } = render(<Avatar user={{ ...base, picture }} />);
    expect(container.querySelector('img') !== null).toBe(img);
    if (!img) expect(container.textContent).toBe('AP');
  });

  it('falls back to the initials when the picture fails', () => {
    const { container } = render(<Avatar user={{ ...base, picture: 'data:image/png;base64,xx' }} />);
    fireEvent.error(container.querySelector('img')!);
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toBe('AP');
  });
});

function DropTarget({ onSources }: { onSources: (n: number) => void }) {
  const drop = useFileDrop((s) => onSources(s.length));
  const { over, ...handlers } = drop;
  return (
    <div data-testid="zone" className={over ? 'over' : ''} {...handlers}>
      <span data-testid="child">hijo</span>
    </div>
  );
}

const dragData = (types: string[], files: File[] = []) => ({ dataTransfer: { types, files } });

describe('useFileDrop', () => {
  it('does not light for a text drag', () => {
    render(<DropTarget onSources={() => undefined} />);
    fireEvent.dragEnter(screen.getByTestId('zone'), dragData(['text/plain']));
    expect(screen.getByTestId('zone').className).toBe('');
  });

  it('stays lit while crossing children and hands over the sources on drop', () => {
    const file = new File([new Uint8Array([1])], 'a.png');
    const onSources = vi.fn();
    render(<DropTarget onSources={onSources} />);
    const zone = screen.getByTestId('zone');
    act(() => {
      fireEvent.dragEnter(zone, dragData(['Files']));
      fireEvent.dragEnter(screen.getByTestId('child'), dragData(['Files']));
      fireEvent.dragLeave(zone, dragData(['Files']));
    });
    expect(zone.className).toBe('over');
    fireEvent.drop(zone, dragData(['Files'], [file]));
    expect(zone.className).toBe('');
    expect(onSources).toHaveBeenCalledWith(1);
  });

  it('gives nothing when no dropped file is an image source', () => {
    const onSources = vi.fn();
    render(<DropTarget onSources={onSources} />);
    fireEvent.drop(screen.getByTestId('zone'), dragData(['Files'], [new File(['x'], 'notas.txt')]));
    expect(onSources).not.toHaveBeenCalled();
  });
});

describe('Modal names its dialog', () => {
  it('by its title, for assistive technology and role queries', () => {
    render(<Modal title="Eliminar proyecto" onClose={() => undefined} />);
    expect(screen.getByRole('dialog', { name: 'Eliminar proyecto' })).toBeTruthy();
  });
});
