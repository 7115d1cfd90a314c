import { describe, expect, it } from 'vitest';
import { docDisplayStatus, doiUrl, formatFileSize, listStep } from './screenModel';

describe('documents screen rules', () => {
  it.each([
    { bytes: 900, want: '1 KB' },
    { bytes: 200 * 1024, want: '200 KB' },
    { bytes: 1572864, want: '1,5 MB' },
    { bytes: 2 * 1048576, want: '2 MB' },
    { bytes: 31457280, want: '30 MB' },
  ])('$bytes bytes read $want', ({ bytes, want }) => expect(formatFileSize(bytes)).toBe(want));

  it.each([
    { doi: '10.1002/cyto.a.2020', want: 'https://doi.org/10.1002/cyto.a.2020' },
    { doi: 'https://dx.doi.org/10.1/x', want: 'https://doi.org/10.1/x' },
    { doi: 'http://doi.org/10.1/a#b?c', want: 'https://doi.org/10.1/a%23b%3Fc' },
  ])('DOI $doi', ({ doi, want }) => expect(doiUrl(doi)).toBe(want));

  it('tells an interrupted reading from a live one', () => {
    const reading = new Set(['doc_live']);
    expect(docDisplayStatus({ id: 'doc_live', status: 'analyzing' }, reading)).toBe('analyzing');
    expect(docDisplayStatus({ id: 'doc_old', status: 'analyzing' }, reading)).toBe('stale');
    expect(docDisplayStatus({ id: 'doc_old', status: 'done' }, reading)).toBe('done');
  });

  it.each([
    { name: 'down', key: 'ArrowDown', typing: false, want: 1 },
    { name: 'up', key: 'ArrowUp', typing: false, want: -1 },
    { name: 'typing in a field', key: 'ArrowDown', typing: true, want: 0 },
    { name: 'with Alt', key: 'ArrowDown', typing: false, alt: true, want: 0 },
  ])('arrow keys: $name', ({ key, typing, alt, want }) => {
    expect(listStep({ key, ctrlKey: false, metaKey: false, altKey: !!alt }, typing)).toBe(want);
  });
});
