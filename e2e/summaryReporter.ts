// Prints the closing line CI reads: "N passed, N failed", and ", N skipped" when a
// test was skipped, so that a skip is never silent; each skipped test is named, and
// added to the file VIRETA_SKIP_LOG names (scripts/test's summary of every suite).

import { appendFileSync } from 'node:fs';
import type { FullResult, Reporter, TestCase, TestResult } from '@playwright/test/reporter';

type Outcome = 'passed' | 'failed' | 'skipped';

export default class SummaryReporter implements Reporter {
  private readonly outcome = new Map<string, Outcome>();
  private readonly names = new Map<string, string>();

  onTestEnd(test: TestCase, result: TestResult): void {
    // A retried test counts once, by its last result.
    this.names.set(test.id, test.titlePath().filter(Boolean).join(' › '));
    if (result.status === 'skipped') this.outcome.set(test.id, 'skipped');
    else this.outcome.set(test.id, result.status === test.expectedStatus ? 'passed' : 'failed');
  }

  onEnd(result: FullResult): void {
    const count = (o: Outcome) => [...this.outcome.values()].filter((v) => v === o).length;
    const passed = count('passed');
    const skipped = count('skipped');
    let failed = count('failed');
    if (result.status !== 'passed' && failed === 0) failed = 1;
    const skips = [...this.outcome].filter(([, o]) => o === 'skipped').map(([id]) => `e2e: ${this.names.get(id)}`);
    for (const name of skips) console.log(`skipped: ${name}`);
    if (skips.length > 0 && process.env.VIRETA_SKIP_LOG) appendFileSync(process.env.VIRETA_SKIP_LOG, skips.join('\n') + '\n');
    console.log(`${passed} passed, ${failed} failed${skipped > 0 ? `, ${skipped} skipped` : ''}`);
  }
}
