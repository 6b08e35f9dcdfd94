// The launch benchmark's fixture and its Node reference.
//
//   node launch_peer.mjs make <run folder>            makes the game folder
//   node launch_peer.mjs run <run folder> <version> [iterations]
//
// "make" writes .minecraft with a parent version and a child version that
// inherits from it (100 libraries between them), half of the library files
// present, and a stand-in java\bin\javaw.exe.
//
// "run" does the same work as the launcher's builder in plain Node: read the
// chain's descriptions, list natives and libraries with their paths, test
// which files exist, fill the game arguments and join the command. It is the
// yardstick for the launcher's numbers on the same folder.
import fs from 'node:fs';
import path from 'node:path';

const [mode, runFolder, versionArg, iterationsArg] = process.argv.slice(2);
const gameFolder = path.join(runFolder ?? '.', '.minecraft');
const PARENT = 'bench-1.20.1';
const CHILD = 'bench-1.20.1-loader';

function writeJson(file, value) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(value, null, 2));
}

function mavenPath(name, classifier = '') {
  const [group, artifact, version, extra] = name.split(':');
  const suffix = classifier ? `-${classifier}` : '';
  const file = extra ? `${artifact}-${version}${suffix}-${extra}.jar` : `${artifact}-${version}${suffix}.jar`;
  return [...group.split('.'), artifact, version, file].join('/');
}

function make() {
  const parentLibraries = [];
  for (let i = 0; i < 70; i++) {
    const lib = { name: `org.example.group${i % 7}:library-${i}:1.${i}.0` };
    if (i % 10 === 3) lib.natives = { windows: 'natives-windows', linux: 'natives-linux', osx: 'natives-osx' };
    if (i % 10 === 7) lib.rules = [{ action: 'allow', os: { name: 'osx' } }];
    if (i % 10 === 8) lib.name = `org.lwjgl:lwjgl-part${i}:3.3.1:natives-windows`;
    parentLibraries.push(lib);
  }
  const childLibraries = [];
  for (let i = 0; i < 30; i++) {
    childLibraries.push({ name: `net.loader.mod${i % 3}:component-${i}:0.${i}.1`, url: 'https://maven.example.net/' });
  }
  const game = ['--username', '${auth_player_name}', '--version', '${version_name}', '--gameDir', '${game_directory}',
    '--assetsDir', '${assets_root}', '--assetIndex', '${assets_index_name}', '--uuid', '${auth_uuid}',
    '--accessToken', '${auth_access_token}', '--clientId', '${clientid}', '--xuid', '${auth_xuid}',
    '--userType', '${user_type}', '--versionType', '${version_type}',
    { rules: [{ action: 'allow', features: { is_demo_user: true } }], value: '--demo' },
    { rules: [{ action: 'allow', features: { has_custom_resolution: true } }],
      value: ['--width', '${resolution_width}', '--height', '${resolution_height}'] }];
  writeJson(path.join(gameFolder, 'versions', PARENT, `${PARENT}.json`), {
    id: PARENT, type: 'release', mainClass: 'net.minecraft.client.main.Main', assets: '5',
    assetIndex: { id: '5', url: 'https://launchermeta.mojang.com/v1/packages/x/5.json' },
    downloads: { client: { url: 'https://launcher.mojang.com/v1/objects/x/client.jar' } },
    arguments: { game, jvm: ['-Djava.library.path=${natives_directory}', '-cp', '${classpath}'] },
    libraries: parentLibraries,
  });
  writeJson(path.join(gameFolder, 'versions', CHILD, `${CHILD}.json`), {
    id: CHILD, inheritsFrom: PARENT, mainClass: 'net.loader.launch.Client',
    arguments: { game: [] }, libraries: childLibraries,
  });
  const all = [...childLibraries, ...parentLibraries];
  all.forEach((lib, i) => {
    if (i % 2) return;
    const rel = lib.natives ? mavenPath(lib.name, 'natives-windows') : mavenPath(lib.name);
    const file = path.join(gameFolder, 'libraries', ...rel.split('/'));
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, 'x');
  });
  fs.writeFileSync(path.join(gameFolder, 'versions', PARENT, `${PARENT}.jar`), 'x');
  const java = path.join(runFolder, 'java', 'bin', 'javaw.exe');
  fs.mkdirSync(path.dirname(java), { recursive: true });
  fs.writeFileSync(java, 'x');
  console.log(`made ${all.length} libraries in ${gameFolder}`);
}

function readDescription(id) {
  try {
    return JSON.parse(fs.readFileSync(path.join(gameFolder, 'versions', id, `${id}.json`), 'utf8'));
  } catch {
    return {};
  }
}

function oneLaunch(version) {
  const own = readDescription(version);
  const chain = [{ id: version, d: own }];
  if (own.inheritsFrom) chain.push({ id: own.inheritsFrom, d: readDescription(own.inheritsFrom) });
  const natives = [];
  const java = [];
  for (const { d } of chain) {
    for (const lib of d.libraries ?? []) {
      if (lib.natives) {
        if (lib.natives.windows) natives.push(path.join(gameFolder, 'libraries', ...mavenPath(lib.name, lib.natives.windows).split('/')));
      } else if (lib.rules?.[0]?.os?.name !== 'osx') {
        java.push(path.join(gameFolder, 'libraries', ...mavenPath(lib.name).split('/')));
      }
    }
  }
  const libraries = [...natives, ...java];
  const missing = libraries.filter((p) => !fs.existsSync(p));
  const last = chain[chain.length - 1].id;
  const jar = path.join(gameFolder, 'versions', last, `${last}.jar`);
  const args = [];
  for (const { d } of chain) for (const a of d.arguments?.game ?? []) if (typeof a === 'string') args.push(a);
  const values = {
    auth_player_name: 'Steve', version_name: '"Tavro Launcher"', version_type: '"Tavro Launcher"',
    game_directory: `"${gameFolder}"`, assets_root: `"${path.join(gameFolder, 'assets')}"`,
    assets_index_name: own.assets ?? chain[chain.length - 1].d.assets ?? '',
    auth_uuid: 'fedcba9876543210fedcba9876543210', auth_access_token: '0123456789abcdef0123456789abcdef',
    user_type: 'mojang', user_properties: '{}',
  };
  const game = args.join(' ').replace(/\$\{(\w+)\}/g, (m, k) => values[k] ?? m);
  const command = ['-Xmx2048m', `-Djava.library.path="${path.join(gameFolder, 'versions', version, `${version}-natives`)}"`,
    '-cp', `"${[...libraries, jar].join(';')}"`, own.mainClass ?? '', game].join(' ');
  return { command, missing: missing.length };
}

function run() {
  const iterations = Math.max(1, Number(iterationsArg ?? 50));
  const times = [];
  let last;
  for (let i = 0; i < iterations + 1; i++) {
    const t0 = process.hrtime.bigint();
    last = oneLaunch(versionArg);
    const t1 = process.hrtime.bigint();
    if (i > 0) times.push(Number(t1 - t0) / 1000);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.floor(q * (times.length - 1))];
  console.log(`reference median_us=${at(0.5).toFixed(1)} p25_us=${at(0.25).toFixed(1)} p75_us=${at(0.75).toFixed(1)} ` +
    `iterations=${iterations} command_bytes=${last.command.length} missing=${last.missing}`);
}

if (mode === 'make') make();
else if (mode === 'run') run();
else {
  console.error('usage: node launch_peer.mjs make|run <run folder> [version] [iterations]');
  process.exit(2);
}
