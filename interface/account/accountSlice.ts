// Account actions of the store.

import type { SliceCreator } from '../ground/store/types';
import { endSession } from './serverSession';

export interface AccountSlice {
  logout: () => Promise<void>;
}

export const createAccountSlice: SliceCreator<AccountSlice> = (set, get) => ({
  logout: async () => {
    if (get().runner.active) {
      get().toast('Hay un análisis en curso: pausalo antes de cerrar sesión', 'error');
      return;
    }
    // The open project is written under the user who edited it; a failed save keeps
    // both the project and the session open instead of dropping the last edits.
    if (!(await get().closeProject())) {
      get().toast('El proyecto abierto todavía no está guardado: esperá a que se guarde antes de cerrar sesión.', 'error');
      return;
    }
    endSession();
    set({ user: null, project: null, view: { kind: 'projects' } });
  },
});
