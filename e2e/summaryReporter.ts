// Prints the closing line CI reads: "N passed, N failed", and ", N skipped" when a
// test was skipped, so that a skip is never silent.

import type { FullResult, Reporter, TestCase, TestResult } from '@playwright/test/reporter';

type Outcome = 'passed' | 'failed' | 'skipped';

export default class SummaryReporter implements Reporter {
  private readonly outcome = new Map<string, Outcome>();

  onTestEnd(test: TestCase, result: TestResult): void {
    // A retried test counts once, by its last result.
    if (result.status === 'skipped') this.outcome.set(test.id, 'skipped');
    else this.outcome.set(test.id, result.status === test.expectedStatus ? 'passed' : 'failed');
  }

  onEnd(result: FullResult): void {
    const count = (o: Outcome) => [...this.outcome.values()].filter((v) => v === o).length;
    const passed = count('passed');
    const skipped = count('skipped');
    let failed = count('failed');
    if (result.status !== 'passed' && failed === 0) failed = 1;
    console.log(`${passed} passed, ${failed} failed${skipped > 0 ? `, ${skipped} skipped` : ''}`);
  }
}
