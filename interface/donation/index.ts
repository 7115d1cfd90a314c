export { DonationDialog } from './DonationDialog';
export { DonationHost } from './DonationHost';
export {
  DONATION_AMOUNTS,
  DONATION_LINKS,
  donationLink,
  donationsConfigured,
  formatDonationAmount,
  isUsableDonationLink,
  openDonation,
} from './donation';
