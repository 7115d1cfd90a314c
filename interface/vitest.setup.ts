import { configure } from '@testing-library/react';
import { CONDITION_MS } from './ground/conditions.testkit';

// findBy*/waitFor give up after 1 s by default, a hidden time limit that a loaded
// machine fails although the screen gets there; they wait on their condition
// within the same budget as the test.
configure({ asyncUtilTimeout: CONDITION_MS });
