// Once loaded, the page works without a network: its service worker keeps
// its files, and a reload offline still starts the saver.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {launch, openPage} from './browser.mjs';
import {serve} from './serve.mjs';
import {kSite, until} from './setup.mjs';

let site, chromium;
before(async () => {
  site = await serve(kSite);
  chromium = await launch({camera: 'none'});
});
after(async () => {
  if (chromium) await chromium.close();
  if (site) await site.close();
});

test('a reload without a network loads the page and starts the saver', async () => {
  const page = await openPage(chromium.browser, site.url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The worker keeps the files it fetched on install; one reload lets it answer the page.
  await page.reload({waitUntil: 'load'});
  await until(() => page.evaluate(() => !!navigator.serviceWorker.controller), 10000);
  await page.setOfflineMode(true);
  await page.reload({waitUntil: 'load'});
  await page.waitForFunction(() => document.getElementById('start').textContent === 'Start', {timeout: 20000});
  await page.click('#start');
  assert.ok(await until(async () => (await page.evaluate(() => Ricochet.report()))?.presented > 10, 15000),
            'pictures on the canvas offline');
  await page.keyboard.press('Space');
});
