// Saving and removing a key from its card. The key text goes to the key store and
// nowhere else: it is not kept, logged or put into a message.

import { failureText } from '../ground/errors';
import { getProvider, type ProviderId } from '../providers/catalog';
import { keysApi } from '../providers/keysApi';
import { useAppStore } from '../ground/store';

/** Stores the key and tests it; false when the key could not be stored. */
export async function saveKey(provider: ProviderId, key: string): Promise<boolean> {
  const { toast } = useAppStore.getState();
  try {
    await keysApi.set(provider, key);
  } catch (err) {
    toast(failureText(err), 'error');
    return false;
  }
  // The verdict on the replaced key says nothing of this one, should its test not judge it.
  useAppStore.getState().storedKeyChanged(provider, true);
  const { refreshKeyStatus, testKey } = useAppStore.getState();
  await refreshKeyStatus(provider);
  const passed = await testKey(provider);
  const name = getProvider(provider)?.name ?? provider;
  if (passed) toast(`Clave de ${name} guardada y verificada`, 'ok');
  else toast('Clave guardada, pero la prueba falló', 'error');
  return true;
}

/** Deletes the key without asking; false (and the card unchanged) when that failed. */
export async function removeKey(provider: ProviderId): Promise<boolean> {
  try {
    await keysApi.remove(provider);
  } catch (err) {
    useAppStore.getState().toast(failureText(err), 'error');
    return false;
  }
  useAppStore.getState().storedKeyChanged(provider, false);
  return true;
}
