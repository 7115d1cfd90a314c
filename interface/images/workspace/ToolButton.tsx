import type { ReactNode } from 'react';
import { Icon } from '../../ground/kit/Icon';
import type { IconName } from '../../ground/kit/icons';
import type { ScreenAction } from '../../ground/store';

export interface ToolButtonProps {
  title: string;
  icon: IconName;
  disabled?: boolean;
  pressed?: boolean;
  onClick: () => void;
  children?: ReactNode;
}

export function ToolButton({ title, icon, disabled, pressed, onClick, children }: ToolButtonProps) {
  return (
    <button
      type="button"
      className={pressed ? 'btn btn-ghost tr-tool active' : 'btn btn-ghost tr-tool'}
      title={title}
      aria-label={title}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      <Icon name={icon} size={15} />
      {children}
    </button>
  );
}

/** A toolbar button drawn from the action its screen publishes, so both always agree. */
export function ActionToolButton({ action, icon, children }: { action: ScreenAction; icon: IconName; children?: ReactNode }) {
  return (
    <ToolButton title={action.label} icon={icon} disabled={!action.enabled} pressed={action.checked} onClick={action.run}>
      {children}
    </ToolButton>
  );
}
