import '@fontsource/ibm-plex-sans/400.css';
import '@fontsource/ibm-plex-sans/500.css';
import '@fontsource/ibm-plex-sans/600.css';
import '@fontsource/ibm-plex-sans/700.css';
import './app/styles.css';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { startApp } from './app/start';

startApp();

// Only builds made for the end-to-end tests carry their handles; others drop the import.
if (import.meta.env.VITE_TEST_HOOKS === '1') {
  const { installTestHooks } = await import('./app/testHooks');
  installTestHooks();
}

createRoot(document.getElementById('root')!).render(<App />);
