import { useState } from 'react';
import { failureText } from '../ground/errors';
import { DialogFooter, Icon, Modal } from '../ground/kit';
import { useAppStore } from '../ground/store';
import { openExternalUrl } from '../ground/openExternal';
import {
  DEFAULT_DONATION,
  DONATION_AMOUNTS,
  DONATION_LINKS,
  donationLink,
  donationsConfigured,
  formatDonationAmount,
  type DonationAmount,
  type DonationLinks,
} from './donation';
import './donation.css';

interface DonationDialogProps {
  onClose: () => void;
  links?: DonationLinks;
}

export function DonationDialog({ onClose, links = DONATION_LINKS }: DonationDialogProps) {
  const [amount, setAmount] = useState<DonationAmount>(DEFAULT_DONATION);
  const configured = donationsConfigured(links);
  const link = donationLink(amount, links);
  const label = formatDonationAmount(amount);

  const donate = async () => {
    if (!link) return;
    try {
      await openExternalUrl(link);
      onClose();
    } catch (e) {
      useAppStore.getState().toast(`No se pudo abrir el navegador: ${failureText(e)}`, 'error');
    }
  };

  return (
    <Modal
      title="Apoyar Vireta"
      onClose={onClose}
      width={460}
      footer={
        <DialogFooter
          onCancel={onClose}
          onConfirm={() => void donate()}
          autoFocus="confirm"
          disabled={!link}
          confirmLabel={
            <>
              <Icon name="heart" size={14} />
              {`Donar ${label} por mes`}
            </>
          }
        />
      }
    >
      <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
        <p className="muted" style={{ margin: 0, fontSize: 13 }}>
          Vireta es gratuito. Si te sirve en el laboratorio, una donación mensual ayuda a mantenerlo y a sumar funciones.
        </p>
        <div className="field">
          <span id="donation-amount-label" className="field-label">
            Monto mensual
          </span>
          <div role="group" aria-labelledby="donation-amount-label" className="seg donation-amounts">
            {DONATION_AMOUNTS.map((a) => (
              <button key={a} type="button" aria-pressed={a === amount} onClick={() => setAmount(a)}>
                {formatDonationAmount(a)}
              </button>
            ))}
          </div>
        </div>
        {configured ? (
          <p className="faint" style={{ margin: 0, fontSize: 12 }}>
            El pago se hace en Stripe, en tu navegador: la app no ve ni guarda datos de tarjeta. Se cobra todos los meses hasta que la canceles.
          </p>
        ) : (
          <div className="banner info">
            <Icon name="info" size={15} style={{ color: 'var(--accent)' }} />
            Las donaciones todavía no están configuradas en esta versión.
          </div>
        )}
        {configured && !link && <p style={{ margin: 0, fontSize: 12, color: 'var(--warn)' }}>Este monto todavía no está disponible. Elegí otro.</p>}
      </div>
    </Modal>
  );
}
