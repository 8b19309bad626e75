// One core, one trace: kaleido built for node replays the demo clip and
// prints the same lines (mask hashes, positions, speeds, sounds) as the
// native kaleido. HV_NATIVE_KALEIDO and HV_WEB_KALEIDO name the programs.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {kClip} from './setup.mjs';

const tree = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const native = process.env.HV_NATIVE_KALEIDO || path.join(tree, 'build/native/bin/kaleido');
const web = process.env.HV_WEB_KALEIDO || path.join(tree, 'build/web/bin/kaleido.js');

function replay(command, args) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ricochet-replay-'));
  try {
    const env = {...process.env, HV_SYSTEM_DIR: path.join(scratch, 'system'),
                 HV_REGISTRY_FILE: path.join(scratch, 'registry.reg'), HV_DIALOGS: 'headless', HV_CAPTURE: 'headless'};
    return execFileSync(command, args, {env, encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'pipe']});
  } finally {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
}

test('node replays the demo clip line for line as the native host', () => {
  const expected = replay(native, ['replay', kClip]).split('\n');
  const actual = replay(process.execPath, [web, 'replay', kClip]).split('\n');
  assert.ok(expected.length > 100, 'the native replay printed its pictures');
  assert.ok(expected.some((line) => / \d$/.test(line)), 'impact sounds among them');
  assert.deepEqual(actual, expected);
});

test('a clip that is not there: the same refusal and exit code', () => {
  const run = (command, args) => {
    try {
      replay(command, args);
      return 0;
    } catch (error) {
      return error.status;
    }
  };
  const missing = path.join(os.tmpdir(), 'ricochet-no-such-clip.y4m');
  assert.equal(run(process.execPath, [web, 'replay', missing]), run(native, ['replay', missing]));
});
