export { AccountServerChooser } from './AccountServerChooser';
export { LoginHero } from './LoginHero';
export { LoginScreen } from './LoginScreen';
