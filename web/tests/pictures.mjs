// What the tests compare the page's canvas with: the saver's own bitmaps as
// it draws them on a 5-6-5 screen, the clip's pictures as the camera gives
// them, and the canvas itself as the page shows it.
import fs from 'node:fs';

// An 8-bit BMP file: {width, height, pixels (indices, rows top down), palette [[r, g, b]], key}.
export function readBitmap(path) {
  const b = fs.readFileSync(path);
  const offset = b.readUInt32LE(10);
  const header = b.readUInt32LE(14);
  const width = b.readInt32LE(18);
  const rawHeight = b.readInt32LE(22);
  const bits = b.readUInt16LE(28);
  if (bits !== 8) throw new Error(`${path}: ${bits} bits per pixel`);
  const used = b.readUInt32LE(46) || 256;
  const palette = [];
  for (let i = 0; i < used; ++i) {
    const p = 14 + header + i * 4;
    palette.push([b[p + 2], b[p + 1], b[p]]);
  }
  const height = Math.abs(rawHeight);
  const stride = (width + 3) & ~3;
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const row = rawHeight > 0 ? height - 1 - y : y;
    b.copy(pixels, y * width, offset + row * stride, offset + row * stride + width);
  }
  // The colour key: the stored bitmap's first pixel.
  const key = b[offset];
  return {width, height, pixels, palette, key};
}

// A colour as a 5-6-5 screen shows it, widened back to 8 bits a channel.
export function through565([r, g, b]) {
  const r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
  return [(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)];
}

// Frame (column, row) of a sheet of columns x rows frames: {width, height, colours (null where keyed)}.
export function spriteFrame(bitmap, columns, rows, column = 0, row = 0) {
  const width = bitmap.width / columns, height = bitmap.height / rows;
  const colours = [];
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const index = bitmap.pixels[(row * height + y) * bitmap.width + column * width + x];
      colours.push(index === bitmap.key ? null : through565(bitmap.palette[index]));
    }
  }
  return {width, height, colours};
}

// The share of the frame's opaque pixels that the canvas shows exactly at (x0, y0).
export function frameMatch(canvas, frame, x0, y0) {
  let opaque = 0, same = 0;
  for (let y = 0; y < frame.height; ++y) {
    for (let x = 0; x < frame.width; ++x) {
      const c = frame.colours[y * frame.width + x];
      if (!c) continue;
      ++opaque;
      const p = ((y0 + y) * canvas.width + x0 + x) * 4;
      if (canvas.rgba[p] === c[0] && canvas.rgba[p + 1] === c[1] && canvas.rgba[p + 2] === c[2]) ++same;
    }
  }
  return opaque ? same / opaque : 0;
}

// The pictures of a YUV4MPEG2 4:2:0 clip as RGB (BT.601, limited range, as the plug-ins convert).
export function readClip(path, limit = Infinity) {
  const b = fs.readFileSync(path);
  const end = b.indexOf(0x0a);
  const header = b.subarray(0, end).toString('latin1');
  const width = Number(/ W(\d+)/.exec(header)[1]), height = Number(/ H(\d+)/.exec(header)[1]);
  const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
  const size = width * height + 2 * cw * ch;
  const frames = [];
  let p = end + 1;
  while (p < b.length && frames.length < limit) {
    p = b.indexOf(0x0a, p) + 1;  // "FRAME...\n"
    if (p === 0 || p + size > b.length) break;
    const rgb = new Uint8Array(width * height * 3);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const Y = b[p + y * width + x];
        const U = b[p + width * height + (y >> 1) * cw + (x >> 1)];
        const V = b[p + width * height + cw * ch + (y >> 1) * cw + (x >> 1)];
        const c = 298 * (Y - 16) + 128, d = U - 128, e = V - 128;
        const q = (y * width + x) * 3;
        rgb[q] = Math.max(0, Math.min(255, (c + 409 * e) >> 8));
        rgb[q + 1] = Math.max(0, Math.min(255, (c - 100 * d - 208 * e) >> 8));
        rgb[q + 2] = Math.max(0, Math.min(255, (c + 516 * d) >> 8));
      }
    }
    frames.push(rgb);
    p += size;
  }
  return {width, height, frames};
}

// How closely the canvas's rectangle at (x0, y0) shows a picture: the share of
// its pixels within `tolerance` on every channel (the browser's own colour
// conversion of the fake camera differs a little from ours).
export function pictureMatch(canvas, rgb, width, height, x0, y0, tolerance = 28) {
  let close = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const p = ((y0 + y) * canvas.width + x0 + x) * 4, q = (y * width + x) * 3;
      if (Math.abs(canvas.rgba[p] - rgb[q]) <= tolerance && Math.abs(canvas.rgba[p + 1] - rgb[q + 1]) <= tolerance &&
          Math.abs(canvas.rgba[p + 2] - rgb[q + 2]) <= tolerance)
        ++close;
    }
  }
  return close / (width * height);
}

// The page's canvas: {width, height, rgba}.
export async function readCanvas(page) {
  const {width, height, data} = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 8192) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 8192));
    return {width: canvas.width, height: canvas.height, data: btoa(text)};
  });
  return {width, height, rgba: new Uint8Array(Buffer.from(data, 'base64'))};
}
