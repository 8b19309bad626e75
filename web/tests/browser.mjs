// Headless Chromium (Debian's /usr/bin/chromium) driven by puppeteer-core,
// with a fresh profile, none of its background traffic, and, on request, the
// fake camera playing a clip.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const kChromium = process.env.HV_CHROMIUM || '/usr/bin/chromium';

// camera: 'clip' (the fake camera on `clip`, permission given), 'none' (no
// camera, permission given), 'refused' (the fake camera, nobody to answer).
export async function launch({camera = 'clip', clip = null, width = 800, height = 628} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ricochet-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required',
    `--window-size=${width},${height}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (camera === 'clip' || camera === 'refused') {
    args.push('--use-fake-device-for-media-stream');
    if (clip) args.push(`--use-file-for-fake-video-capture=${clip}`);
  }
  if (camera === 'clip' || camera === 'none') args.push('--use-fake-ui-for-media-stream');
  const browser = await puppeteer.launch({executablePath: kChromium, headless: true, args,
                                          defaultViewport: {width, height}, userDataDir: profile});
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  // The process the pages run in, for its CPU time.
  return {browser, close, profile};
}

export async function openPage(browser, url, log = []) {
  const page = await browser.newPage();
  page.on('console', (message) => log.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => log.push(`pageerror: ${error.message}`));
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(() => document.getElementById('start').textContent === 'Start', {timeout: 30000});
  return page;
}
