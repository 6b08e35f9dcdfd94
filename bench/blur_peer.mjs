// The reference: stackblur-canvas's processImageDataRGBA on the same
// 1920 x 1080 picture as bench/blur_common.h, median of the rounds.
//   node blur_peer.mjs <node_modules folder> [rounds]
import { createRequire } from 'module';
import path from 'path';

const require = createRequire(path.join(process.argv[2], 'x.js'));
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
for (const r of [10, 40, 200]) {
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const data = new Uint8ClampedArray(picture);
    const t0 = process.hrtime.bigint();
    processImageDataRGBA({ data, width: w, height: h }, 0, 0, w, h, r);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  console.log(`peer radius ${r}: ${times[Math.floor(times.length / 2)].toFixed(2)} ms`);
}
