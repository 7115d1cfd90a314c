// The actions the screens on display offer. The menu bar, the shortcuts and the screens' own
// buttons all read them here, so nothing has to find a button on the page to reach a screen.

import type { ActionsSlice, PublishedAction, ScreenActionId, SliceCreator } from './types';

function without(list: readonly PublishedAction[] | undefined, owner: object): PublishedAction[] {
  return (list ?? []).filter((a) => a.owner !== owner);
}

export const createActionsSlice: SliceCreator<ActionsSlice> = (set, get) => ({
  screenActions: {},
  pendingAction: null,

  publishAction: (id, action, owner) => {
    const published: PublishedAction = { ...action, owner };
    // The latest publisher is the one on display; an earlier one comes back when it leaves.
    set({ screenActions: { ...get().screenActions, [id]: [published, ...without(get().screenActions[id], owner)] } });
    const pending = get().pendingAction;
    if (pending?.id === id && action.enabled && pending.view === get().view) {
      set({ pendingAction: null });
      action.run();
    }
  },

  withdrawAction: (id, owner) => {
    const list = get().screenActions[id];
    if (!list?.some((a) => a.owner === owner)) return;
    const rest = without(list, owner);
    const screenActions = { ...get().screenActions };
    if (rest.length > 0) screenActions[id] = rest;
    else delete screenActions[id];
    set({ screenActions });
  },

  requestAction: (id) => {
    const action = get().screenActions[id]?.[0];
    if (action?.enabled) {
      set({ pendingAction: null });
      action.run();
    } else {
      // The screen that offers it is on its way (a `go` just happened): it runs the action
      // when it publishes it, unless the user has gone elsewhere in the meantime.
      set({ pendingAction: { id, view: get().view } });
    }
  },
});

/** The action a screen on display offers under that id, if any. */
export function screenAction(state: Pick<ActionsSlice, 'screenActions'>, id: ScreenActionId): PublishedAction | undefined {
  return state.screenActions?.[id]?.[0];
}
