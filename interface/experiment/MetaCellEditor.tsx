import { useEffect, useId, useRef, useState } from 'react';

export type EditorMove = 'down' | 'up' | 'right' | 'left' | 'none';

export interface MetaCellEditorProps {
  initial: string;
  suggestions: readonly string[];
  /** Called once: with the text and where the cursor goes, or with null on Escape. */
  onDone: (text: string | null, move: EditorMove) => void;
}

/** The in-cell text input: Enter and Tab commit and move, leaving commits, Escape drops. */
export function MetaCellEditor({ initial, suggestions, onDone }: MetaCellEditorProps) {
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();
  useEffect(() => {
    const el = input.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  const finish = (value: string | null, move: EditorMove) => {
    if (done.current) return;
    done.current = true;
    onDone(value, move);
  };
  return (
    <>
      <input
        ref={input}
        className="md-editor"
        aria-label="Valor"
        list={listId}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => finish(text, 'none')}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') {
            e.preventDefault();
            finish(text, e.shiftKey ? 'up' : 'down');
          } else if (e.key === 'Tab') {
            e.preventDefault();
            finish(text, e.shiftKey ? 'left' : 'right');
          } else if (e.key === 'Escape') {
            e.preventDefault();
            finish(null, 'none');
          }
        }}
      />
      <datalist id={listId}>
        {suggestions.map((s) => (
          <option key={s} value={s} />
        ))}
      </datalist>
    </>
  );
}
