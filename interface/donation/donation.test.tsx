import '../app/storeForTests.testkit';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../ground/store';
import * as helpers from '../ground/openExternal';
import {
  DONATION_AMOUNTS,
  donationLink,
  donationsConfigured,
  formatDonationAmount,
  isUsableDonationLink,
  openDonation,
  type DonationLinks,
} from './donation';
import { DonationDialog } from './DonationDialog';
import { DonationHost } from './DonationHost';

const link = (n: number) => `https://buy.stripe.com/test_${n}Ab-c`;
const ALL: DonationLinks = { 10: link(10), 50: link(50), 100: link(100), 500: link(500), 1000: link(1000) };
const SOME: DonationLinks = { ...ALL, 100: '', 500: 'http://buy.stripe.com/x' };
const NONE: DonationLinks = { 10: '', 50: '', 100: '', 500: '', 1000: '' };

const initial = useAppStore.getState();
beforeEach(() => useAppStore.setState({ ...initial, toasts: [] }, true));
afterEach(() => vi.restoreAllMocks());

const donateButton = () => screen.getByRole('button', { name: /^Donar / }) as HTMLButtonElement;
const amountButton = (n: number) => screen.getByRole('button', { name: formatDonationAmount(n) });

describe('donation links', () => {
  it.each([
    { name: 'a payment link', url: 'https://buy.stripe.com/aB3_x-9', usable: true },
    { name: 'a donation link', url: 'https://donate.stripe.com/aB3', usable: true },
    { name: 'plain http', url: 'http://buy.stripe.com/aB3', usable: false },
    { name: 'another host', url: 'https://buy.stripe.com.evil.io/aB3', usable: false },
    { name: 'a look-alike subdomain', url: 'https://evil.buy.stripe.com/aB3', usable: false },
    { name: 'a second path segment', url: 'https://buy.stripe.com/aB3/x', usable: false },
    { name: 'a dot segment', url: 'https://buy.stripe.com/x/../aB3', usable: false },
    { name: 'a query', url: 'https://buy.stripe.com/aB3?prefilled_email=a', usable: false },
    { name: 'an empty query', url: 'https://buy.stripe.com/aB3?', usable: false },
    { name: 'a fragment', url: 'https://buy.stripe.com/aB3#x', usable: false },
    { name: 'credentials', url: 'https://u@buy.stripe.com/aB3', usable: false },
    { name: 'a port', url: 'https://buy.stripe.com:8443/aB3', usable: false },
    { name: 'no path', url: 'https://buy.stripe.com/', usable: false },
    { name: 'an empty text', url: '', usable: false },
  ])('$name', ({ url, usable }) => {
    expect(isUsableDonationLink(url)).toBe(usable);
  });

  it('counts only usable links as configured', () => {
    expect(donationsConfigured(NONE)).toBe(false);
    expect(donationsConfigured({ ...NONE, 500: 'https://example.com/x' })).toBe(false);
    expect(donationsConfigured({ ...NONE, 500: link(500) })).toBe(true);
    expect(DONATION_AMOUNTS.map((a) => donationLink(a, SOME) !== null)).toEqual([true, true, false, false, true]);
  });

  it('writes amounts as whole US dollars in the es-AR format', () => {
    expect(formatDonationAmount(1000)).toMatch(/^US\$\s1\.000$/);
  });
});

describe('DonationDialog', () => {
  it('starts at 50 and follows the selection in the donate button', () => {
    render(<DonationDialog onClose={() => {}} links={ALL} />);
    expect(amountButton(50).getAttribute('aria-pressed')).toBe('true');
    expect(document.activeElement).toBe(donateButton());
    for (const a of DONATION_AMOUNTS) {
      fireEvent.click(amountButton(a));
      expect(donateButton().textContent).toBe(`Donar ${formatDonationAmount(a)} por mes`);
      expect(donateButton().disabled).toBe(false);
    }
    expect(screen.getByText(/El pago se hace en Stripe/)).toBeTruthy();
  });

  it('disables donating for an amount without a usable link', () => {
    render(<DonationDialog onClose={() => {}} links={SOME} />);
    fireEvent.click(amountButton(500));
    expect(donateButton().disabled).toBe(true);
    expect(screen.getByText('Este monto todavía no está disponible. Elegí otro.')).toBeTruthy();
    fireEvent.click(amountButton(10));
    expect(screen.queryByText(/Este monto/)).toBeNull();
  });

  it('shows the not-configured banner without any usable link', () => {
    render(<DonationDialog onClose={() => {}} links={NONE} />);
    expect(screen.getByText('Las donaciones todavía no están configuradas en esta versión.')).toBeTruthy();
    expect(screen.queryByText(/Este monto/)).toBeNull();
    expect(donateButton().disabled).toBe(true);
  });

  it('opens the link and closes, or keeps the dialog and reports a failure', async () => {
    const open = vi.spyOn(helpers, 'openExternalUrl').mockResolvedValueOnce().mockRejectedValueOnce('sin navegador');
    const onClose = vi.fn();
    render(<DonationDialog onClose={onClose} links={ALL} />);
    await act(async () => fireEvent.click(donateButton()));
    expect(open).toHaveBeenLastCalledWith(link(50));
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(async () => fireEvent.click(donateButton()));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(useAppStore.getState().toasts.map((t) => [t.kind, t.text])).toEqual([['error', 'No se pudo abrir el navegador: sin navegador']]);
  });
});

describe('DonationHost', () => {
  it('opens on the page event at 50 every time, and closes with "Cancelar"', () => {
    render(<DonationHost />);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => openDonation());
    fireEvent.click(amountButton(500));
    act(() => openDonation());
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(amountButton(500).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => openDonation());
    expect(amountButton(50).getAttribute('aria-pressed')).toBe('true');
  });
});
