// The launch benchmark's game folder.
//
//   node launch_peer.mjs make <run folder> [<fixtures folder> <node_modules folder>]
//
// Writes .minecraft with a parent version and a child version that inherits
// from it (100 libraries between them), half of their library files
// present, an indented description of 160 libraries with their downloads,
// all present,
// a stand-in java\bin\javaw.exe, and, given the fixtures folder, every real
// version description there with its files in place.
import fs from 'node:fs';
import path from 'node:path';

const [mode, runFolder] = process.argv.slice(2);
const gameFolder = path.join(runFolder ?? '.', '.minecraft');
const PARENT = 'bench-1.20.1';
const CHILD = 'bench-1.20.1-loader';
const BIG = 'bench-160-indented';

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
  // A large description as installers write it, indented: 160 libraries
  // with their downloads, about 90 KB (the reader's cost grows with the
  // file, not with what it holds).
  const bigLibraries = [];
  for (let i = 0; i < 160; i++) {
    const name = `com.example.big${i % 9}:module-${i}:2.${i % 13}.${i}`;
    const sha1 = (i * 2654435761 >>> 0).toString(16).padStart(8, '0').repeat(5);
    bigLibraries.push({
      name,
      downloads: { artifact: { path: mavenPath(name), sha1, size: 1000 + i * 37, url: `https://libraries.minecraft.net/${mavenPath(name)}` } },
    });
  }
  writeJson(path.join(gameFolder, 'versions', BIG, `${BIG}.json`), {
    id: BIG, type: 'release', mainClass: 'net.minecraft.client.main.Main', assets: '5',
    assetIndex: { id: '5', url: 'https://launchermeta.mojang.com/v1/packages/x/5.json' },
    downloads: { client: { url: 'https://launcher.mojang.com/v1/objects/x/client.jar' } },
    arguments: { game, jvm: ['-Djava.library.path=${natives_directory}', '-cp', '${classpath}'] },
    libraries: bigLibraries,
  });
  fs.writeFileSync(path.join(gameFolder, 'versions', BIG, `${BIG}.jar`), 'x');
  // Installed whole, as a player's version after its download.
  for (const lib of bigLibraries) {
    const file = path.join(gameFolder, 'libraries', ...mavenPath(lib.name).split('/'));
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, 'x');
  }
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

// The game's real descriptions from the test fixtures, each with a
// placeholder file for every library the peer resolves and for the client
// jar and logging configuration, as a player's folder after a download.
async function installFixtures(fixtures, modules) {
  const { createRequire } = await import('node:module');
  const require = createRequire(path.join(modules, 'x.js'));
  const core = await import(require.resolve('@xmcl/core'));
  const ids = [];
  for (const file of fs.readdirSync(fixtures).filter((f) => f.endsWith('.json')).sort()) {
    const id = file.slice(0, -5);
    const text = fs.readFileSync(path.join(fixtures, file), 'utf8');
    const parent = JSON.parse(text).inheritsFrom;
    if (parent && !fs.existsSync(path.join(fixtures, `${parent}.json`))) continue;  // a missing parent: nothing to compare
    fs.mkdirSync(path.join(gameFolder, 'versions', id), { recursive: true });
    fs.writeFileSync(path.join(gameFolder, 'versions', id, `${id}.json`), text);
    ids.push(id);
  }
  const touch = (file) => {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    if (!fs.existsSync(file)) fs.writeFileSync(file, 'x');
  };
  for (const id of ids) {
    // The files a Windows x64 system needs, as bench/launch_xmcl.mjs resolves them.
    const resolved = await core.Version.parse(gameFolder, id, { name: 'windows', version: '10.0', arch: 'x64' });
    for (const lib of resolved.libraries) touch(path.join(gameFolder, 'libraries', lib.download.path));
    const jar = resolved.inheritances[resolved.inheritances.length - 1];
    touch(path.join(gameFolder, 'versions', jar, `${jar}.jar`));
    const logging = resolved.logging?.client?.file?.id;
    if (logging) touch(path.join(gameFolder, 'assets', 'log_configs', logging));
  }
  console.log(`installed ${ids.join(' ')}`);
}

if (mode === 'make') {
  make();
  if (process.argv[4]) await installFixtures(process.argv[4], process.argv[5]);
} else {
  console.error('usage: node launch_peer.mjs make <run folder> [<fixtures folder> <node_modules folder>]');
  process.exit(2);
}
