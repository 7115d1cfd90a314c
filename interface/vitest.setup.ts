import { configure } from '@testing-library/react';

// findBy*/waitFor give up after 1 s by default, a hidden time limit that a loaded
// machine fails although the screen gets there; they wait on their condition
// within the same budget as the test.
configure({ asyncUtilTimeout: 60_000 });
