// The settings screen and the key badge that other screens show.

export { KeyStatusBadge } from './KeyStatusBadge';
export { SettingsScreen } from './SettingsScreen';
