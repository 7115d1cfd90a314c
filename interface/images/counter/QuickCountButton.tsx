import { Icon, Kbd } from '../../ground/kit';
import { isTextEntryTarget } from '../../ground/keys';
import { useWindowKeys } from '../../ground/useWindowKeys';

const modalOpen = () => !!document.querySelector('[role="dialog"][aria-modal="true"]');

/** The toolbar button of the quick counter, with the key P; pressed while counting. */
export function QuickCountButton({ counting, onToggle, disabled }: { counting: boolean; onToggle: () => void; disabled?: boolean }) {
  useWindowKeys((e) => {
    if (disabled || e.key.toLowerCase() !== 'p' || e.ctrlKey || e.metaKey || e.altKey) return;
    if (isTextEntryTarget(e.target) || modalOpen()) return;
    e.preventDefault();
    onToggle();
  });
  return (
    <button type="button" className="btn btn-sm" title="Contador rápido (P)" aria-pressed={counting} disabled={disabled} onClick={onToggle}>
      <Icon name="tally" />
      Contar
      <Kbd>P</Kbd>
    </button>
  );
}
