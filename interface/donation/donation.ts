// Monthly donations through the card-payment service's hosted subscription pages.

export const DONATE_EVENT = 'vireta:donate';

export const DONATION_AMOUNTS = [10, 50, 100, 500, 1000] as const;
export type DonationAmount = (typeof DONATION_AMOUNTS)[number];
export const DEFAULT_DONATION: DonationAmount = 50;

export type DonationLinks = Readonly<Record<DonationAmount, string>>;

/**
 * The payment link of each amount. They belong to the publisher's account at the
 * payment service; until it fills them in, donations show as not configured.
 */
export const DONATION_LINKS: DonationLinks = { 10: '', 50: '', 100: '', 500: '', 1000: '' };

// Matched on the text itself, not on a parsed address: a parser would forgive dot
// segments, an empty query or a trailing dot in the host that the link must not carry.
const USABLE_LINK = /^https:\/\/(?:buy|donate)\.stripe\.com\/[A-Za-z0-9_-]+$/;

/** Only a bare https page on the service's own payment-link hosts may be opened in the browser. */
export function isUsableDonationLink(link: string): boolean {
  return USABLE_LINK.test(link);
}

export function donationLink(amount: DonationAmount, links: DonationLinks = DONATION_LINKS): string | null {
  const link = links[amount];
  return link && isUsableDonationLink(link) ? link : null;
}

export function donationsConfigured(links: DonationLinks = DONATION_LINKS): boolean {
  return DONATION_AMOUNTS.some((a) => donationLink(a, links) !== null);
}

const AMOUNT_FORMAT = new Intl.NumberFormat('es-AR', {
  style: 'currency',
  currency: 'USD',
  minimumFractionDigits: 0,
  maximumFractionDigits: 0,
});

export function formatDonationAmount(amount: number): string {
  return AMOUNT_FORMAT.format(amount);
}

export function openDonation(): void {
  window.dispatchEvent(new CustomEvent(DONATE_EVENT));
}
