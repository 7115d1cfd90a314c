// The toolbar of the canvas screens (the analysis image editor and the training screen): the
// drawing tools, the mark edits and the screen's own tools, each drawn from the action it
// publishes while the toolbar is shown.

import type { ReactNode, Ref } from 'react';
import { Kbd } from '../../ground/kit/Kbd';
import type { IconName } from '../../ground/kit/icons';
import type { ScreenAction } from '../../ground/store';
import { useScreenActions, type OfferedActions } from '../../ground/useScreenActions';
import type { MarkActions } from './markActions';
import { ActionToolButton, ToolButton } from './ToolButton';
import '../../training/training.css';

export interface WorkspaceTool<T extends string> {
  tool: T;
  name: string;
  key: string;
  icon: IconName;
}

export interface WorkspaceToolbarProps<T extends string> {
  barRef?: Ref<HTMLDivElement>;
  /** Names the toolbar for assistive technology. */
  label?: string;
  narrow: boolean;
  /** Before the drawing tools (the editor's way back to its batch). */
  lead?: ReactNode;
  tools: readonly WorkspaceTool<T>[];
  tool: T;
  onTool: (tool: T) => void;
  /** Set while drawing is refused: every tool shows it as its title. */
  lockedTitle?: string;
  actions: MarkActions & OfferedActions;
  /** The screen's own tools after the mark edits. */
  extras: ReactNode;
  /** The active label, last. */
  children: ReactNode;
}

/** A name and its key cap, dropped on a narrow toolbar. */
export function ToolWords({ narrow, text, keyText }: { narrow: boolean; text: string; keyText: string }) {
  if (narrow) return null;
  return (
    <>
      <span>{text}</span>
      <Kbd>{keyText}</Kbd>
    </>
  );
}

export function QuickCountToolButton({ action, narrow }: { action: ScreenAction; narrow: boolean }) {
  return (
    <ActionToolButton action={action} icon="tally">
      <ToolWords narrow={narrow} text="Contador rápido" keyText="P" />
    </ActionToolButton>
  );
}

export function WorkspaceToolbar<T extends string>(p: WorkspaceToolbarProps<T>) {
  useScreenActions(p.actions);
  const locked = p.lockedTitle !== undefined;
  return (
    <div ref={p.barRef} className="tr-toolbar" role={p.label ? 'toolbar' : undefined} aria-label={p.label}>
      {p.lead}
      {p.tools.map((t) => (
        <ToolButton
          key={t.tool}
          title={p.lockedTitle ?? `${t.name} (${t.key})`}
          icon={t.icon}
          disabled={locked}
          pressed={!locked && p.tool === t.tool}
          onClick={() => p.onTool(t.tool)}
        >
          <ToolWords narrow={p.narrow} text={t.name} keyText={t.key} />
        </ToolButton>
      ))}
      <div className="tr-sep" />
      <ActionToolButton action={p.actions['edit.delete']} icon="trash" />
      <ActionToolButton action={p.actions['edit.undo']} icon="undo" />
      <ActionToolButton action={p.actions['edit.redo']} icon="redo" />
      <ActionToolButton action={p.actions['edit.copy']} icon="copy" />
      <div className="tr-sep" />
      {p.extras}
      {p.children}
    </div>
  );
}
