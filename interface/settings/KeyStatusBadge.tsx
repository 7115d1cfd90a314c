// The badge lives with the projects screen, which showed it first; both screens use the one drawing.
export { KeyStatusBadge } from '../projects/screen/KeyStatusBadge';
