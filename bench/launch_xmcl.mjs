// The published @xmcl/core package (pinned 2.14.1), run as a black box on
// the benchmark's folder: resolve the version chain, generate the launch
// arguments and test which library files exist, as our builder does.
//
//   node launch_xmcl.mjs <node_modules folder> <run folder> <version> [iterations]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [modules, runFolder, version, iterationsArg] = process.argv.slice(2);
const require = createRequire(path.join(modules, 'x.js'));
const core = await import(require.resolve('@xmcl/core'));
const gamePath = path.join(runFolder, '.minecraft');
const iterations = Math.max(1, Number(iterationsArg ?? 30));

const times = [];
let length = 0;
for (let i = 0; i < iterations; i++) {
  const a = process.hrtime.bigint();
  const resolved = await core.Version.parse(gamePath, version);
  const args = await core.generateArguments({
    version: resolved,
    gamePath,
    javaPath: path.join(runFolder, 'java', 'bin', 'javaw.exe'),
    gameProfile: { name: 'Player', id: '0123456789abcdef0123456789abcdef' },
    accessToken: '0123456789abcdef0123456789abcdef',
    minMemory: 1024,
    maxMemory: 2048,
  });
  let missing = 0;
  for (const lib of resolved.libraries) {
    if (!fs.existsSync(path.join(gamePath, 'libraries', lib.download.path))) missing++;
  }
  const b = process.hrtime.bigint();
  times.push(Number(b - a) / 1000);
  length = args.join(' ').length + missing * 0;
}
times.sort((x, y) => x - y);
console.log(`@xmcl/core 2.14.1: median_us=${times[Math.floor(times.length / 2)].toFixed(1)} command_chars=${length}`);
