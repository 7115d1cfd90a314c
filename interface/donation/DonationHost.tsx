import { useEffect, useState } from 'react';
import { DONATE_EVENT } from './donation';
import { DonationDialog } from './DonationDialog';

export function DonationHost() {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    const onDonate = () => setOpen(true);
    window.addEventListener(DONATE_EVENT, onDonate);
    return () => window.removeEventListener(DONATE_EVENT, onDonate);
  }, []);

  return open ? <DonationDialog onClose={() => setOpen(false)} /> : null;
}
