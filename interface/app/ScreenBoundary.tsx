// A screen that fails while it draws shows a message in its place instead of blanking the
// window: the menu bar, the sidebar and every other screen keep working. A failure of this
// kind comes from data a screen cannot read (a record damaged or edited by hand).

import { Component, type ReactNode } from 'react';
import { EmptyState } from '../ground/kit/EmptyState';
import { Icon } from '../ground/kit/Icon';

interface Props {
  children: ReactNode;
  /** A way out of the screen that failed, for example to the projects list. */
  leave?: { label: string; run: () => void };
  /** Drawing is tried again when this changes (another project opened). */
  resetOn?: unknown;
}

export class ScreenBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidUpdate(before: Props) {
    if (this.state.failed && before.resetOn !== this.props.resetOn) this.setState({ failed: false });
  }

  render() {
    if (!this.state.failed) return this.props.children;
    const { leave } = this.props;
    return (
      <div role="alert" style={{ flex: 1, display: 'grid', placeItems: 'center' }}>
        <EmptyState
          icon="error"
          title="No se pudo mostrar esta pantalla"
          body="Algún dato no se pudo leer (por ejemplo, un project.json dañado o editado a mano). El resto de Vireta sigue funcionando."
          action={
            <div style={{ display: 'flex', gap: 8 }}>
              <button type="button" className="btn" onClick={() => this.setState({ failed: false })}>
                <Icon name="refresh" size={14} />
                Reintentar
              </button>
              {leave && (
                <button type="button" className="btn btn-primary" onClick={leave.run}>
                  {leave.label}
                </button>
              )}
            </div>
          }
        />
      </div>
    );
  }
}

/**
 * A part of a frame (the sidebar, a piece of the header) that fails gives way to one short
 * line, and the rest of the frame keeps working.
 */
export class PartBoundary extends Component<{ children: ReactNode; name: string }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <span role="alert" style={{ display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: 12, color: 'var(--danger)' }}>
        <Icon name="error" size={14} />
        {`No se pudo mostrar ${this.props.name}`}
        <button type="button" className="btn btn-ghost" style={{ padding: '2px 6px', fontSize: 12 }} onClick={() => this.setState({ failed: false })}>
          Reintentar
        </button>
      </span>
    );
  }
}
