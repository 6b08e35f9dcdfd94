// The published @xmcl/core package (pinned 2.14.1), run as a black box on
// the benchmark's folder: per call, resolve the version chain, generate the
// launch arguments and count the library files that are missing, which is
// the work bench_launch.exe times on our side, for Windows x64 as
// bench/download_xmcl.mjs installs.
//
//   node launch_xmcl.mjs <node_modules folder> <run folder> <warm-up calls> <timed calls> <version>...
//
// Prints one line per version with every timed call in microseconds.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [modules, runFolder, warmArg, timedArg, ...versions] = process.argv.slice(2);
const require = createRequire(path.join(modules, 'x.js'));
const core = await import(require.resolve('@xmcl/core'));
const gamePath = path.join(runFolder, '.minecraft');
// Our launcher is a Windows x64 program: the peer resolves rules, natives
// and the class path for that system too (by default it takes the one it
// runs on, Linux here, which changes its library count for that alone).
const platform = { name: 'windows', version: '10.0', arch: 'x64' };
const warmUp = Math.max(0, Number(warmArg));
const timed = Math.max(1, Number(timedArg));

for (const version of versions) {
  const samples = [];
  let chars = 0;
  let missing = 0;
  for (let i = 0; i < warmUp + timed; i++) {
    const a = process.hrtime.bigint();
    const resolved = await core.Version.parse(gamePath, version, platform);
    const args = await core.generateArguments({
      version: resolved,
      gamePath,
      javaPath: path.join(runFolder, 'java', 'bin', 'javaw.exe'),
      gameProfile: { name: 'Player', id: '0123456789abcdef0123456789abcdef' },
      accessToken: '0123456789abcdef0123456789abcdef',
      maxMemory: 2048,
      platform,
    });
    missing = 0;
    for (const lib of resolved.libraries) {
      if (!fs.existsSync(path.join(gamePath, 'libraries', lib.download.path))) missing++;
    }
    const b = process.hrtime.bigint();
    chars = args.join(' ').length;
    if (i >= warmUp) samples.push((Number(b - a) / 1000).toFixed(1));
  }
  console.log(`xmcl ${version} missing=${missing} command_chars=${chars} us=${samples.join(',')}`);
}
