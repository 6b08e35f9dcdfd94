// The reference: stackblur-canvas's processImageDataRGBA on the same
// 1920 x 1080 picture as bench/blur_common.h. Like our side: one untimed
// blur at each radius, then one line per timed blur.
//   node blur_peer.mjs <node_modules folder> [rounds]
import { createRequire } from 'module';
import path from 'path';

const require = createRequire(path.join(path.resolve(process.argv[2]), 'x.js'));
// imageDataRGBA is the exported door to processImageDataRGBA (it only checks the radius).
const { imageDataRGBA: processImageDataRGBA } = require('stackblur-canvas');
const rounds = Number(process.argv[3] || 9);
const w = 1920, h = 1080;
const picture = new Uint8ClampedArray(w * h * 4);
let s = 2463534242 >>> 0;
for (let i = 0; i < w * h; i++) {
  s ^= s << 13; s >>>= 0;
  s ^= s >>> 17;
  s ^= s << 5; s >>>= 0;
  picture[i * 4] = s & 255; picture[i * 4 + 1] = (s >>> 8) & 255;
  picture[i * 4 + 2] = (s >>> 16) & 255; picture[i * 4 + 3] = s >>> 24;
}
const radii = [10, 40, 200];
for (const r of radii) processImageDataRGBA({ data: new Uint8ClampedArray(picture), width: w, height: h }, 0, 0, w, h, r);
for (let i = 0; i < rounds; i++) {
  for (const r of radii) {
    const data = new Uint8ClampedArray(picture);
    const t0 = process.hrtime.bigint();
    processImageDataRGBA({ data, width: w, height: h }, 0, 0, w, h, r);
    console.log(`peer radius ${r}: ${(Number(process.hrtime.bigint() - t0) / 1e6).toFixed(3)} ms`);
  }
}
