// Account actions of the store. Signing out is installed by the accounts module.

import type { SliceCreator } from '../shell/store/types';

export interface AccountSlice {
  logout: () => Promise<void>;
}

export const createAccountSlice: SliceCreator<AccountSlice> = () => ({
  logout: async () => undefined,
});
