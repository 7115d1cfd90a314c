import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { invoke, IS_DESKTOP, listen } from './shell/channel';

if (IS_DESKTOP) {
  listen('app-close-requested', () => {
    void invoke('app_exit').catch(() => undefined);
  });
}

createRoot(document.getElementById('root')!).render(<App />);
