// Asks the chosen Python for its Cellpose version through the native side.

import { invoke, IS_DESKTOP } from '../ground/channel';
import { interfaceError } from '../ground/errors';

export const LOCAL_MODEL_DESKTOP_ONLY = 'El modelo local solo funciona en la app de escritorio';

/** The version text Cellpose reports (possibly empty); rejects with the native failure text. */
export async function cellposeCheck(python: string): Promise<string> {
  if (!IS_DESKTOP) throw interfaceError(LOCAL_MODEL_DESKTOP_ONLY);
  const answer = await invoke<unknown>('cellpose_check', { python });
  return typeof answer === 'string' ? answer : '';
}
