import { describe, expect, it } from 'vitest';
import { isTextEntryTarget } from './keys';

describe('isTextEntryTarget', () => {
  const el = (html: string) => {
    const host = document.createElement('div');
    host.innerHTML = html;
    return host.firstElementChild;
  };
  it.each([
    { name: 'input', target: el('<input>'), out: true },
    { name: 'number field', target: el('<input type="number">'), out: true },
    { name: 'checkbox', target: el('<input type="checkbox">'), out: false },
    { name: 'radio button', target: el('<input type="radio">'), out: false },
    { name: 'textarea', target: el('<textarea></textarea>'), out: true },
    { name: 'select', target: el('<select></select>'), out: true },
    { name: 'editable content', target: el('<div contenteditable="true"></div>'), out: true },
    { name: 'button', target: el('<button></button>'), out: false },
    { name: 'window', target: window, out: false },
    { name: 'nothing', target: null, out: false },
  ])('$name', ({ target, out }) => expect(isTextEntryTarget(target)).toBe(out));
});
