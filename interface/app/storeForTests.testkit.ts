// A test of code that reads the store imports this first, so the store is filled as the
// app's start-up fills it. It is an import of the test file itself, not a setup file, so
// the test's module mocks (hoisted above its imports) reach the slices too. The journal is
// left out: the tests that need it install it themselves.

import { migrateStoragePrefix } from './migrateStorage';
import { installAppStore } from './store';

if (typeof localStorage !== 'undefined') migrateStoragePrefix(localStorage);
installAppStore();
