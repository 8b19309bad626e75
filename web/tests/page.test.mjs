// The page as a person uses it, in headless Chromium: with the fake camera
// playing the demo clip, with no camera, and with the camera refused.
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launch, openPage} from './browser.mjs';
import {frameMatch, pictureMatch, readBitmap, readCanvas, readClip, spriteFrame} from './pictures.mjs';
import {serve} from './serve.mjs';
import {kClip, kLocalizationBitmaps, kOut, kSite, layout, sleep, until} from './setup.mjs';

const bitmap = (name) => readBitmap(path.join(kLocalizationBitmaps, name));
const startTitle = spriteFrame(bitmap('start_title.bmp'), 1, 1);
const startAnimation = bitmap('start_animation.bmp');
const noCamera = spriteFrame(bitmap('no_camera.bmp'), 1, 1);
const endMessages = bitmap('end_messages.bmp');
const endMessage = (k) => spriteFrame(endMessages, 1, 15, 0, k);

// Where the start logo's title stands on a w x h screen.
function titlePlace(w, h) {
  const m = Math.floor((h - startAnimation.height / 8) / 2);
  return {x: Math.floor((w - startTitle.width) / 2), y: m - startTitle.height};
}
const centred = (frame, w, h) => ({x: Math.floor((w - frame.width) / 2), y: Math.floor((h - frame.height) / 2)});

async function shot(page, name) {
  await page.screenshot({path: path.join(kOut, name)});
}

const report = (page) => page.evaluate(() => Ricochet.report());
const status = (page) => page.$eval('#status', (e) => e.textContent);

// Presses a key and waits for the end message `k` on the canvas.
async function endWith(page, k, name) {
  await page.keyboard.press('Space');
  const frame = endMessage(k);
  const shown = await until(async () => {
    const canvas = await readCanvas(page);
    const at = centred(frame, canvas.width, canvas.height);
    return frameMatch(canvas, frame, at.x, at.y) > 0.98;
  }, 8000);
  await shot(page, name);
  assert.ok(shown, `end message ${k} on the canvas`);
  assert.ok(await until(() => page.$eval('#start', (e) => !e.disabled), 10000), 'the page can start again');
}

// The no-camera picture in the middle of the camera window.
async function showsNoCamera(page) {
  return until(async () => {
    const canvas = await readCanvas(page);
    const {video} = layout(canvas.width, canvas.height);
    const x = video.x + ((video.width - noCamera.width) >> 1), y = video.y + ((video.height - noCamera.height) >> 1);
    return frameMatch(canvas, noCamera, x, y) > 0.98;
  }, 12000);
}

let site;
before(async () => {
  site = await serve(kSite);
});
after(async () => {
  await site.close();
});

describe('the fake camera playing the demo clip', () => {
  let chromium, page;
  const log = [];
  before(async () => {
    // The screen of the native replay (640 x 480), the object's start and path alike.
    chromium = await launch({camera: 'clip', clip: kClip, width: 640, height: 508});
    page = await openPage(chromium.browser, site.url, log);
  });
  after(async () => {
    if (chromium) await chromium.close();
  });

  test('the page before a run: the canvas says what to do', async () => {
    await shot(page, 'page.png');
    const canvas = await readCanvas(page);
    let lit = 0;
    for (let i = 0; i < canvas.rgba.length; i += 4) lit += canvas.rgba[i] > 100 ? 1 : 0;
    assert.ok(lit > 500, 'the canvas is not blank');
  });

  test('Start shows the start logo, then the clip in the camera window', async () => {
    await page.click('#start');
    const logo = await until(async () => {
      const canvas = await readCanvas(page);
      const at = titlePlace(canvas.width, canvas.height);
      return frameMatch(canvas, startTitle, at.x, at.y) > 0.98 ? canvas : null;
    }, 10000);
    await shot(page, 'start-logo.png');
    assert.ok(logo, 'the start logo\'s title on the canvas');

    const clip = readClip(kClip);
    let best = 0;
    const found = await until(async () => {
      const canvas = await readCanvas(page);
      const {video} = layout(canvas.width, canvas.height);
      for (const rgb of clip.frames) best = Math.max(best, pictureMatch(canvas, rgb, clip.width, clip.height, video.x, video.y));
      return best > 0.85;
    }, 15000, 250);
    await shot(page, 'camera.png');
    assert.ok(found, `the clip's picture in the camera window (best match ${best.toFixed(3)})`);
    assert.match(await status(page), /camera is on/);
  });

  test('the hand pushes the object about where it moves', async () => {
    // The pictures with motion under the object, as the saver reported them.
    const last = await until(async () => {
      const r = await report(page);
      return r.pushes.length >= 3 && r.sounds > 0 ? r : null;
    }, 30000, 250);
    await shot(page, 'pushed.png');
    assert.ok(last, 'the object was pushed, with impact clicks');
    const canvas = await readCanvas(page);
    const {video} = layout(canvas.width, canvas.height);
    // The hand is only in the camera window, in its lower part: every push
    // happens there (the object, 48 x 48, overlapping it), and one sends the
    // object back up, away from the hand below it.
    for (const p of last.pushes) {
      assert.ok(p.x + 48 > video.x && p.x < video.x + video.width && p.y + 48 > video.y && p.y < video.y + video.height,
                `the push at picture ${p.picture} (${p.x.toFixed(0)}, ${p.y.toFixed(0)}) lies over the camera window`);
    }
    assert.ok(last.pushes.some((p) => p.vy < 0), 'a push sends the object upwards');
  });

  test('a key ends the run with the end message', async () => {
    await endWith(page, 0, 'end-message.png');
    assert.match(await status(page), /run has ended/);
    assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
  });
});

describe('no camera at all', () => {
  let chromium, page;
  before(async () => {
    chromium = await launch({camera: 'none'});
    page = await openPage(chromium.browser, site.url);
  });
  after(async () => {
    if (chromium) await chromium.close();
  });

  test('the saver runs on the null device and says there is no camera', async () => {
    await page.click('#start');
    const shown = await showsNoCamera(page);
    await shot(page, 'no-camera.png');
    assert.ok(shown, 'the no-camera picture in the camera window');
    assert.match(await status(page), /No camera was found/);
    await endWith(page, 0, 'no-camera-end.png');
  });
});

describe('the camera refused', () => {
  let chromium, page;
  before(async () => {
    chromium = await launch({camera: 'refused', clip: kClip});
    page = await openPage(chromium.browser, site.url);
  });
  after(async () => {
    if (chromium) await chromium.close();
  });

  // The camera plug-in's open fails (kVideoErrorOpen) and the null device
  // stands in; its pictures clear that error as every good frame does, so
  // the run ends with the usual goodbye, as on Linux for a camera the user
  // may not open. The page says what happened.
  test('the page says so, the saver shows the no-camera picture and picks the camera up when allowed', async () => {
    await page.click('#start');
    const shown = await showsNoCamera(page);
    await shot(page, 'refused.png');
    assert.ok(shown, 'the no-camera picture in the camera window');
    assert.match(await status(page), /refused/);
    assert.equal((await report(page)).camera, 'refused');
    // The user allows the camera: the saver's next search (every six seconds) takes it.
    const context = chromium.browser.defaultBrowserContext();
    await context.overridePermissions(site.url.replace(/\/$/, ''), ['camera']);
    await page.evaluate(() => Ricochet.camera.request(320, 240));
    const clip = readClip(kClip, 60);
    const taken = await until(async () => {
      const canvas = await readCanvas(page);
      const {video} = layout(canvas.width, canvas.height);
      return clip.frames.some((rgb) => pictureMatch(canvas, rgb, clip.width, clip.height, video.x, video.y) > 0.85);
    }, 15000, 250);
    await shot(page, 'refused-then-allowed.png');
    assert.ok(taken, 'the camera picked up once allowed');
    await endWith(page, 0, 'refused-end.png');
  });
});

describe('a camera that stops', () => {
  let chromium, page;
  before(async () => {
    chromium = await launch({camera: 'clip', clip: kClip});
    page = await openPage(chromium.browser, site.url);
  });
  after(async () => {
    if (chromium) await chromium.close();
  });

  test('the stream\'s end is the camera\'s disconnection: the run ends with its message', async () => {
    await page.click('#start');
    assert.ok(await until(async () => (await report(page))?.cameraFrames > 10, 15000), 'the camera delivers');
    // The browser ends a track whose camera went away (unplugged, permission taken back).
    await page.evaluate(() => {
      const track = Ricochet.camera.stream.getVideoTracks()[0];
      track.stop();
      track.dispatchEvent(new Event('ended'));
    });
    assert.equal((await report(page)).camera, 'ended');
    await sleep(500);
    await endWith(page, 13, 'camera-stopped-end.png');
  });
});
