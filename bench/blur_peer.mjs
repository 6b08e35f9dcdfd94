// The reference: stackblur-canvas's processImageDataRGB on the same opaque
// 1920 x 1080 picture as bench/blur_common.h. That routine blurs the colour
// bytes and leaves alpha alone, which on an opaque picture gives exactly
// our bytes (its RGBA routine also weights colours by alpha, work ours does
// not do). Like our side: one untimed blur at each radius, a check of the
// colour bytes after radius 40, then one line per timed blur.
//   node blur_peer.mjs <node_modules folder> [rounds]
import { createRequire } from 'module';
import path from 'path';

const require = createRequire(path.join(path.resolve(process.argv[2]), 'x.js'));
// imageDataRGB is the exported door to processImageDataRGB (it only checks the radius).
const { imageDataRGB: processImageData } = require('stackblur-canvas');
const rounds = Number(process.argv[3] || 9);
const w = 1920, h = 1080;
const picture = new Uint8ClampedArray(w * h * 4);
let s = 2463534242 >>> 0;
for (let i = 0; i < w * h; i++) {
  s ^= s << 13; s >>>= 0;
  s ^= s >>> 17;
  s ^= s << 5; s >>>= 0;
  picture[i * 4] = s & 255; picture[i * 4 + 1] = (s >>> 8) & 255;
  picture[i * 4 + 2] = (s >>> 16) & 255; picture[i * 4 + 3] = 255;
}
const radii = [10, 40, 200];
for (const r of radii) {
  const data = new Uint8ClampedArray(picture);
  processImageData({ data, width: w, height: h }, 0, 0, w, h, r);
  if (r === 40) {
    // FNV-1a over the three colour bytes of every pixel, as blur_common.h.
    let check = 2166136261;
    for (let i = 0; i < w * h; i++) {
      for (let b = 0; b < 3; b++) check = Math.imul(check ^ data[i * 4 + b], 16777619) >>> 0;
    }
    console.log(`peer check: ${check.toString(16).padStart(8, '0')}`);
  }
}
for (let i = 0; i < rounds; i++) {
  for (const r of radii) {
    const data = new Uint8ClampedArray(picture);
    const t0 = process.hrtime.bigint();
    processImageData({ data, width: w, height: h }, 0, 0, w, h, r);
    console.log(`peer radius ${r}: ${(Number(process.hrtime.bigint() - t0) / 1e6).toFixed(3)} ms`);
  }
}
