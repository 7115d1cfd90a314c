/** Per-key undo and redo of whole values, kept in memory; the oldest step goes past `limit`. */
export class UndoStacks<T> {
  private readonly byKey = new Map<string, { past: T[]; future: T[] }>();

  constructor(private readonly limit = 200) {}

  private entry(key: string) {
    let e = this.byKey.get(key);
    if (!e) this.byKey.set(key, (e = { past: [], future: [] }));
    return e;
  }

  /** The value a change replaces; any redo steps are dropped. */
  record(key: string, replaced: T): void {
    const e = this.entry(key);
    e.past = [...e.past.slice(-(this.limit - 1)), replaced];
    e.future = [];
  }

  undo(key: string, current: T): T | undefined {
    return this.step(key, current, 'past', 'future');
  }

  redo(key: string, current: T): T | undefined {
    return this.step(key, current, 'future', 'past');
  }

  private step(key: string, current: T, from: 'past' | 'future', to: 'past' | 'future'): T | undefined {
    const e = this.byKey.get(key);
    if (!e || e[from].length === 0) return undefined;
    const value = e[from][e[from].length - 1];
    e[from] = e[from].slice(0, -1);
    e[to] = [...e[to], current].slice(-this.limit);
    return value;
  }

  canUndo(key: string): boolean {
    return (this.byKey.get(key)?.past.length ?? 0) > 0;
  }

  canRedo(key: string): boolean {
    return (this.byKey.get(key)?.future.length ?? 0) > 0;
  }
}
