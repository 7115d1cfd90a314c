// Long exports are built on the page's one thread; now and then they hand it back so the
// progress shown on the button is painted.

export type Pace = () => Promise<void> | void;

/** A pace that yields once at least `sliceMs` have passed since the last turn. */
export function pageTurns(sliceMs = 50): Pace {
  let last = performance.now();
  return () => {
    if (performance.now() - last < sliceMs) return;
    return nextTurn().then(() => {
      last = performance.now();
    });
  };
}

export function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
