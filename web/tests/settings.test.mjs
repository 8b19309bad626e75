// The settings form stores its values through the settings service (the
// registry's REGEDIT4 text in localStorage) and shows them again after a
// reload; the ranges and steps are the configure dialog's; the next run
// uses them.
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launch, openPage} from './browser.mjs';
import {frameMatch, readBitmap, readCanvas, spriteFrame} from './pictures.mjs';
import {serve} from './serve.mjs';
import {kLocalizationBitmaps, kOut, kSite, until} from './setup.mjs';

let site, chromium, page;
before(async () => {
  site = await serve(kSite);
  chromium = await launch({camera: 'none'});
  page = await openPage(chromium.browser, site.url);
  await page.waitForFunction(() => document.getElementById('object').options.length === 9, {timeout: 20000});
});
after(async () => {
  if (chromium) await chromium.close();
  if (site) await site.close();
});

const readForm = () => page.evaluate(() => {
  const v = (id) => document.getElementById(id);
  return {object: v('object').value, sensitivity: v('sensitivity').value, weight: v('weight').value,
          maximumSpeed: v('maximumSpeed').value, mute: v('mute').checked, sleepMode: v('sleepMode').checked,
          sleepModeDelay: v('sleepModeDelay').value, balanceGainFrequency: v('balanceGainFrequency').value,
          videoSize: v('videoSize').value, delayEnabled: !v('sleepModeDelay').disabled};
});

async function setField(id, value) {
  await page.evaluate((id, value) => {
    const input = document.getElementById(id);
    if (input.type === 'checkbox') input.checked = value; else input.value = value;
    input.dispatchEvent(new Event('change', {bubbles: true}));
  }, id, value);
}

test('the defaults of the configure dialog', async () => {
  assert.deepEqual(await readForm(), {object: await page.$eval('#object', (e) => e.options[0].value), sensitivity: '60',
                                      weight: '50', maximumSpeed: '50', mute: false, sleepMode: false,
                                      sleepModeDelay: '5', balanceGainFrequency: '120', videoSize: '320x240',
                                      delayEnabled: false});
  const ranges = await page.evaluate(() => ['sensitivity', 'weight', 'maximumSpeed', 'sleepModeDelay',
                                            'balanceGainFrequency'].map((id) => {
    const e = document.getElementById(id);
    return [id, e.min, e.max, e.step];
  }));
  assert.deepEqual(ranges, [['sensitivity', '25', '75', '5'], ['weight', '0', '100', '5'],
                            ['maximumSpeed', '0', '100', '5'], ['sleepModeDelay', '1', '60', '1'],
                            ['balanceGainFrequency', '10', '600', '1']]);
});

test('values are stored, kept across a reload, and out-of-range ones brought into range', async () => {
  const objects = await page.$$eval('#object option', (options) => options.map((o) => o.value));
  const cases = [['object', objects[2]], ['sensitivity', '45'], ['weight', '70'], ['maximumSpeed', '30'],
                 ['mute', true], ['sleepMode', true], ['sleepModeDelay', '99'], ['balanceGainFrequency', '300'],
                 ['videoSize', '352x288']];
  for (const [id, value] of cases) await setField(id, value);
  const expected = {object: objects[2], sensitivity: '45', weight: '70', maximumSpeed: '30', mute: true,
                    sleepMode: true, sleepModeDelay: '60', balanceGainFrequency: '300', videoSize: '352x288',
                    delayEnabled: true};
  assert.deepEqual(await readForm(), expected);
  await page.reload({waitUntil: 'load'});
  await page.waitForFunction(() => document.getElementById('object').options.length === 9, {timeout: 20000});
  assert.deepEqual(await readForm(), expected);
  const text = await page.evaluate(() => localStorage.getItem('halvard/registry.reg'));
  assert.match(text, /^REGEDIT4\r?\n/);
  assert.match(text, /\[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet\]/);
  assert.match(text, /"Weight"=dword:00000046/);
  assert.match(text, /"Sleep Mode Delay"=dword:0000003c/);
  assert.match(text, /"ResolutionX"=dword:00000160/);
});

test('the next run uses them: the camera window of 352 x 288', async () => {
  await page.click('#start');
  const noCamera = spriteFrame(readBitmap(path.join(kLocalizationBitmaps, 'no_camera.bmp')), 1, 1);
  const shown = await until(async () => {
    const canvas = await readCanvas(page);
    const videoX = Math.floor((canvas.width - 352) / 2), videoY = Math.floor((canvas.height - 288) / 3) * 2 - 8;
    return frameMatch(canvas, noCamera, videoX + ((352 - noCamera.width) >> 1), videoY + ((288 - noCamera.height) >> 1)) > 0.98;
  }, 12000);
  await page.screenshot({path: path.join(kOut, 'settings-run.png')});
  assert.ok(shown, 'the no-camera picture in the middle of a 352 x 288 window');
  await page.keyboard.press('Space');
});
