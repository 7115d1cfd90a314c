export { UpdateHost } from './UpdateHost';
export {
  autoCheckUpdates,
  checkForUpdatesNow,
  relaunchApp,
  runUpdateCheck,
  UPDATE_CHECK_INTERVAL_MS,
  UPDATE_EVENT,
  type UpdateCheckResult,
  type UpdateInfo,
} from './updateCheck';
