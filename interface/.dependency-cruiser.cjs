// The interface's layers, checked on every test run (`npm run depcruise`).
//   ground/  channel, formats, ids, keys, kit, the store's frame: imports nothing of ours above it
//   app/     composes the subsystems: screens, store assembly, start-up
//   the rest subsystems: import the ground and each other's logic, never another's screens
// Test support is `*.testkit.ts(x)` (plus the test-hooks module of the end-to-end builds).

const SUBSYSTEMS = '(account|analysis|context|detection|documents|donation|experiment|images|menu|projects|providers|results|settings|training|update)';
const TEST = '(\\.test\\.tsx?|\\.testkit\\.tsx?)$';
const TEST_SUPPORT = '(\\.testkit\\.tsx?$|^app/testHooks\\.tsx$)';

/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'A cycle means neither side can be understood, tested or moved alone.',
      from: {},
      to: { circular: true },
    },
    {
      name: 'ground-stays-ground',
      severity: 'error',
      comment: 'The ground is what everything stands on: it imports no subsystem and not the app layer.',
      from: { path: '^ground/', pathNot: TEST },
      to: { path: `^(app/|${SUBSYSTEMS}/)` },
    },
    {
      name: 'only-the-app-imports-the-app',
      severity: 'error',
      comment: 'The app layer composes the subsystems; a subsystem that imported it would import every other one.',
      from: { path: `^(ground|${SUBSYSTEMS})/`, pathNot: TEST },
      to: { path: '^app/' },
    },
    {
      name: 'no-test-support-in-product',
      severity: 'error',
      comment: 'Test support never reaches a build: only tests, test support, the vitest set-up and the test-hooks import it.',
      from: { pathNot: `(${TEST}|${TEST_SUPPORT}|^main\\.tsx$|^vitest\\.setup\\.ts$)` },
      to: { path: TEST_SUPPORT },
    },
    {
      name: 'no-tests-in-product',
      severity: 'error',
      from: { pathNot: TEST },
      to: { path: '\\.test\\.tsx?$' },
    },
    {
      name: 'no-foreign-screens',
      severity: 'error',
      comment: "A subsystem's screens are mounted by the app layer only; other subsystems use its logic.",
      from: { path: `^${SUBSYSTEMS}/`, pathNot: TEST },
      to: { path: `^${SUBSYSTEMS}/(screen/|.*Screen\\.tsx$|.*Tab\\.tsx$)`, pathNot: '^$1/' },
    },
    {
      name: 'not-to-unresolvable',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true, pathNot: '^node$' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^|/)node_modules/|^dist/|^vite\\.config\\.ts$' },
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.mjs'], exportsFields: ['exports'], conditionNames: ['import', 'require', 'node', 'default', 'types'] },
    reporterOptions: {
      archi: { collapsePattern: '^(ground|app)/[^/]+|^[^/]+/' },
    },
  },
};
