import { useEffect, useRef } from 'react';
import { useAppStore, type ScreenAction, type ScreenActionId } from './store';

/** An action a screen offers, or nothing (false, null or undefined) while it offers none. */
export type OfferedActions = Partial<Record<ScreenActionId, ScreenAction | false | null | undefined>>;

/**
 * Publishes the component's actions while it is shown, and withdraws them when it goes.
 * The store sees a new entry only when a label, enabled or checked state changes; a run
 * (and a key's test) always calls the latest function the component gave.
 */
export function useScreenActions(actions: OfferedActions): void {
  const latest = useRef(actions);
  latest.current = actions;
  const owner = useRef({}).current;
  const offered = Object.entries(actions).filter((e): e is [ScreenActionId, ScreenAction] => !!e[1]);
  const signature = JSON.stringify(offered.map(([id, a]) => [id, a.label, a.enabled, a.checked]));

  useEffect(() => {
    const { publishAction, withdrawAction } = useAppStore.getState();
    const ids = offered.map(([id]) => id);
    for (const [id, a] of offered) {
      const current = () => latest.current[id] || undefined;
      publishAction(
        id,
        {
          label: a.label,
          enabled: a.enabled,
          checked: a.checked,
          run: () => current()?.run(),
          keyAccepts: (e) => current()?.keyAccepts?.(e) ?? true,
        },
        owner,
      );
    }
    return () => ids.forEach((id) => withdrawAction(id, owner));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the signature holds everything the published entries show; `owner` never changes
  }, [signature]);
}
