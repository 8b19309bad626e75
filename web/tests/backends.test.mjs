// The browser's backends unit by unit (web/unit/backends_test.cpp, a
// GoogleTest program built for node): its own report, and its exit status.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import path from 'node:path';
import {test} from 'node:test';

const tree = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const program = process.env.HV_WEB_BACKEND_TESTS || path.join(tree, 'build/web/bin/web_backend_tests.js');

test('the web backends\' unit tests pass under node', () => {
  const run = spawnSync(process.execPath, [program], {encoding: 'utf8', maxBuffer: 16 << 20});
  if (run.status !== 0) console.log(run.stdout, run.stderr);
  assert.equal(run.status, 0);
  assert.match(run.stdout, /\[ {2}PASSED {2}\]/);
});
