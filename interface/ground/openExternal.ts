import { IS_DESKTOP, invoke } from './channel';

export async function openExternalUrl(url: string): Promise<void> {
  if (IS_DESKTOP) {
    await invoke('opener.open_url', { url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
