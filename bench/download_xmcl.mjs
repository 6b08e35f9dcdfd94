// The published peer, @xmcl/installer (pinned; installed under build/ by
// bench/run-download), as a black box: installs the same version from the
// same mirror (version description, client jar, libraries, asset index and
// objects) at the given concurrency, and prints the time it took.
//
//   node bench/download_xmcl.mjs <node_modules> <.minecraft> <id> <json url> <assets host> <threads>
import { createRequire } from 'node:module';
import path from 'node:path';

// The peer is written for Node 22; the Node of this machine (20) lacks
// Promise.withResolvers, which is all it needs from the newer one.
if (!Promise.withResolvers) {
  Promise.withResolvers = () => {
    let resolve, reject;
    const promise = new Promise((yes, no) => { resolve = yes; reject = no; });
    return { promise, resolve, reject };
  };
}

const [modules, root, id, jsonUrl, assetsHost, threads] = process.argv.slice(2);
const require = createRequire(path.join(modules, 'x.js'));
const core = require('@xmcl/core');
const inst = require('@xmcl/installer');

const folder = core.MinecraftFolder.from(root);
const runtime = inst.createDefaultNodeInstallRuntime({ maxConcurrency: Number(threads) });
const t0 = process.hrtime.bigint();
const json = inst.resolveMinecraftVersionJsonInstallFile({ id, url: jsonUrl }, folder, { json: jsonUrl });
await inst.executeInstallManifest({ schemaVersion: 1, tasks: [{ id: 'json', type: 'files', files: [json] }] },
  runtime);
// The same files as ours: the Windows natives of a 64-bit system.
const version = await core.Version.parse(folder, id, { name: 'windows', version: '10.0', arch: 'x64' });
await inst.executeInstallManifest(inst.resolveAssetMetadataInstallManifest(version, folder), runtime);
const files = [];
const jar = inst.resolveMinecraftJarInstallFile(version);
if (jar) files.push(jar);
files.push(...inst.resolveLibraryInstallFiles(version.libraries, folder));
files.push(...await inst.resolveAssetObjectInstallFiles(version, folder, { assetsHost }));
await inst.executeInstallManifest({ schemaVersion: 1, tasks: [{ id: 'files', type: 'files', files }] }, runtime);
const ms = Number(process.hrtime.bigint() - t0) / 1e6;
console.log(`xmcl files=${files.length} ms=${ms.toFixed(0)}`);
