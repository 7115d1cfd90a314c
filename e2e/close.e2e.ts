import { expect, seedStorage, stopServe, test } from './fixtures';
import { waitForStore } from './store';

test('SIGTERM: the page saves, calls app_exit and the process ends with 0 before the watchdog', async ({ app, page }) => {
  await seedStorage(page, { 'vireta.settings': {} });
  await page.goto(app.url);
  await waitForStore(page);
  const saved = new Promise<void>((resolve) => page.on('console', (m) => m.text() === 'e2e:saved' && resolve()));
  await page.evaluate(() => {
    (window as any).__viretaStore.setState({
      saveNow: () => new Promise<void>((r) => setTimeout(() => (console.log('e2e:saved'), r()), 1000)),
    });
  });
  // Let the event stream connect before the close request.
  await page.waitForTimeout(300);
  const start = Date.now();
  const code = await stopServe(app);
  const elapsed = Date.now() - start;
  await saved;
  expect(code).toBe(0);
  expect(elapsed).toBeGreaterThanOrEqual(900);
  expect(elapsed).toBeLessThan(7000);
});
