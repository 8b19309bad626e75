// Where the page's tests find what they need (scripts/test.sh sets these):
// HV_WEB_SITE the built page, HV_DEMO_CLIP the demo clip, HV_WEB_OUT where
// screenshots and notes go, HV_LOCALIZATION_BITMAPS and HV_MODULE_BITMAPS
// the saver's bitmap files.
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const tree = path.resolve(here, '../..');

export const kSite = process.env.HV_WEB_SITE || path.join(tree, 'build/web/site');
export const kClip = process.env.HV_DEMO_CLIP || path.join(tree, 'build/native/demo/demo.y4m');
export const kOut = process.env.HV_WEB_OUT || path.join(tree, 'build/web/tests');
export const kLocalizationBitmaps = path.join(tree, 'localization/bitmaps');
fs.mkdirSync(kOut, {recursive: true});

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns a truthy value or `ms` pass; the last value.
export async function until(probe, ms, every = 100) {
  const end = Date.now() + ms;
  let value;
  do {
    value = await probe();
    if (value) return value;
    await sleep(every);
  } while (Date.now() < end);
  return value;
}

// The saver's screen on a canvas of w x h: where it puts its pictures.
export function layout(w, h) {
  const video = {width: 320, height: 240};
  video.x = Math.floor((w - video.width) / 2);
  video.y = Math.floor((h - video.height) / 3) * 2 - 8;
  return {video};
}
