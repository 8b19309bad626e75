// The closing note: the page's frame rate on a 30 Hz camera, the share of
// one core that the tab's renderer process uses meanwhile (its own CPU time
// from /proc), the time the page spends putting each picture on the canvas,
// and the size of the .wasm. Measured, printed and written to
// closing-note.txt; nothing here is asserted but that the run works.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch, openPage} from './browser.mjs';
import {serve} from './serve.mjs';
import {kOut, kSite, sleep, until} from './setup.mjs';

const tree = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const makeClip = process.env.HV_MAKE_DEMO_CLIP || path.join(tree, 'build/native/bin/make_demo_clip');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ricochet-measure-'));
const clip = path.join(scratch, 'demo30.y4m');

// Clock ticks of user and system time of a process.
function cpuTicks(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}
function renderers(browserPid) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((pid) => {
    try {
      const line = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      return line.includes('--type=renderer') && !line.includes('--extension-process');
    } catch {
      return false;
    }
  }).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').length > 0 && browserPid > 0;
    } catch {
      return false;
    }
  });
}

let site, chromium;
before(async () => {
  execFileSync(makeClip, [clip, '--seconds', '8', '--fps', '30']);
  site = await serve(kSite);
  chromium = await launch({camera: 'clip', clip});
});
after(async () => {
  if (chromium) await chromium.close();
  if (site) await site.close();
  fs.rmSync(scratch, {recursive: true, force: true});
});

test('frame rate, renderer CPU and .wasm size at 30 pictures per second', async () => {
  const page = await openPage(chromium.browser, site.url);
  await page.click('#show-fps');
  await page.click('#start');
  assert.ok(await until(async () => (await page.evaluate(() => Ricochet.report()))?.cameraFrames > 30, 20000));
  await sleep(1000);
  const pid = chromium.browser.process().pid;
  const tabs = renderers(pid);
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));
  const before = tabs.map(cpuTicks);
  const first = await page.evaluate(() => Ricochet.report());
  const started = Date.now();
  await sleep(10000);
  const seconds = (Date.now() - started) / 1000;
  const last = await page.evaluate(() => Ricochet.report());
  const used = tabs.map(cpuTicks).reduce((sum, t, i) => sum + t - before[i], 0) / ticks;
  const busiest = Math.max(...tabs.map((pid, i) => cpuTicks(pid) - before[i])) / ticks;
  const shown = last.presented - first.presented;
  const wasm = fs.statSync(path.join(kSite, 'Ricochet.wasm')).size;
  const saverFps = await page.$eval('#fps', (e) => e.textContent);
  await page.screenshot({path: path.join(kOut, 'measure.png')});
  await page.keyboard.press('Space');
  const note = [
    `page: ${(shown / seconds).toFixed(1)} pictures per second on the canvas (${shown} in ${seconds.toFixed(1)} s; ` +
        `camera 30 Hz; ${saverFps})`,
    `renderer: ${(100 * busiest / seconds).toFixed(1)} % of one core for the tab's renderer ` +
        `(${(100 * used / seconds).toFixed(1)} % for all ${tabs.length} renderer processes)`,
    `canvas: ${((last.presentMs - first.presentMs) / Math.max(1, shown)).toFixed(2)} ms per picture ` +
        `(5-6-5 to RGBA in WebAssembly, then putImageData)`,
    `wasm: ${wasm} bytes (${(wasm / 1048576).toFixed(2)} MiB)`,
  ].join('\n');
  fs.writeFileSync(path.join(kOut, 'closing-note.txt'), note + '\n');
  console.log(note);
  assert.ok(shown > 0);
});
