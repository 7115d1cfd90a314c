// One budget for every wait on a condition, however slow the machine: a test fails
// because something did not happen, never because it happened late on a loaded machine
// (seen: a page load and a Python stand-in's start past 30 s at a load of 70 on 8 cores).
export const CONDITION_MS = 60_000;

// A test is a path of many conditions in a row; work that is slow by nature extends it
// while its progress moves (see untilFinished in fixtures.ts).
export const TEST_MS = 600_000;
