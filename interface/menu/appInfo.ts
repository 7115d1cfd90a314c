// The version built into the interface; the desktop shell's own version wins when it answers.

import { version } from '../package.json';
import { IS_DESKTOP, invoke } from '../ground/channel';
import { PRODUCT_NAME } from '../ground/kit';

export const PACKAGE_INFO = { name: PRODUCT_NAME, version } as const;

/** The shell's version, or null where there is no shell or it gives no usable answer. */
export async function shellVersion(): Promise<string | null> {
  if (!IS_DESKTOP) return null;
  try {
    const answer = await invoke<unknown>('app.version');
    return typeof answer === 'string' && answer ? answer : null;
  } catch {
    return null;
  }
}
