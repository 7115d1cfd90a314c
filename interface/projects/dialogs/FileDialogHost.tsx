// Shows the oldest waiting in-page dialog request. Mounted on demand by the first
// request when the page has no host of its own.

import { useEffect, useSyncExternalStore } from 'react';
import { createRoot } from 'react-dom/client';
import { currentRequest, registerHost, settleRequest, subscribeRequests } from './dialogHost';
import { FileDialog } from './FileDialog';

export function FileDialogHost() {
  const request = useSyncExternalStore(subscribeRequests, currentRequest);
  useEffect(registerHost, []);
  if (!request) return null;
  return <FileDialog key={request.id} kind={request.kind} options={request.options} onDone={(answer) => settleRequest(request.id, answer)} />;
}

export function mountFileDialogHost(): void {
  const container = document.createElement('div');
  document.body.appendChild(container);
  createRoot(container).render(<FileDialogHost />);
}
