// The plain Node reference for the missing-file scan: lists the same files
// from the same version description and asset index and tests each one
// (exists, and has the size the description gives).
//
//   node bench/download_scan.mjs <.minecraft folder> <version> <runs>
import fs from 'node:fs';
import path from 'node:path';

const [root, id, runsText] = process.argv.slice(2);
const runs = Math.max(1, Number(runsText || 20));

function mavenPath(name, classifier) {
  const [group, artifact, version] = name.split(':');
  const tail = classifier ? `-${classifier}` : '';
  return path.join(root, 'libraries', ...group.split('.'), artifact, version, `${artifact}-${version}${tail}.jar`);
}

function present(file, size) {
  try {
    const st = fs.statSync(file);
    return st.isFile() && (size === undefined || st.size === size);
  } catch {
    return false;
  }
}

function scan() {
  const desc = JSON.parse(fs.readFileSync(path.join(root, 'versions', id, `${id}.json`), 'utf8'));
  const files = [];
  for (const lib of desc.libraries || []) {
    if (lib.natives) {
      const classifier = (lib.natives.windows || '').replace('${arch}', '64');
      if (!classifier) continue;
      const d = lib.downloads?.classifiers?.[classifier];
      files.push([mavenPath(lib.name, classifier), d?.size]);
    } else {
      files.push([mavenPath(lib.name), lib.downloads?.artifact?.size]);
    }
  }
  files.push([path.join(root, 'versions', id, `${id}.jar`), desc.downloads?.client?.size]);
  const index = JSON.parse(fs.readFileSync(path.join(root, 'assets', 'indexes', `${desc.assetIndex.id}.json`), 'utf8'));
  const seen = new Set();
  for (const o of Object.values(index.objects)) {
    if (seen.has(o.hash)) continue;
    seen.add(o.hash);
    files.push([path.join(root, 'assets', 'objects', o.hash.slice(0, 2), o.hash), o.size]);
  }
  return files.filter(([f, size]) => !present(f, size)).length + ' missing of ' + files.length;
}

const times = [];
let result = '';
for (let i = 0; i < runs; i++) {
  const t0 = process.hrtime.bigint();
  result = scan();
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
times.sort((a, b) => a - b);
console.log(`node-scan ${result} median_ms=${times[Math.floor(times.length / 2)].toFixed(2)}`);
