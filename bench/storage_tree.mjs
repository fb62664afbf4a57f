// The trees the folder benchmarks work on, made from a fixed seed, so every run and every
// machine measures the same shape.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { seededRandom } from './support.mjs';

export const FILES = 100_000;
export const FOLDERS = 3000;
const NAMES = ['src', 'docs', 'assets', 'cache', 'lib', 'test', 'build', 'img', 'data', 'notes', 'old', 'v2'];
const EXTS = ['txt', 'json', 'js', 'css', 'md', 'png', 'jpg', 'mp4', 'zip', 'py', 'h', 'cc', 'log', 'xml', 'pdf', ''];

// Grows `folders` (each {path, depth}) to `count`, each new folder below an earlier one, shallow
// ones more often, so the tree is bushy; then fills them with `files` small files: log-normal
// around 600 bytes, a few empty ones, none above `maxSize`.
export function growTree(rng, folders, { count = FOLDERS, files = FILES, maxDepth = 7, maxSize = 64 * 1024, exts = EXTS } = {}) {
  while (folders.length < count) {
    const parent = folders[Math.floor(rng() ** 2 * folders.length)];
    if (parent.depth >= maxDepth) continue;
    const path = join(parent.path, `${rng.pick(NAMES)}-${folders.length}`);
    mkdirSync(path);
    folders.push({ path, depth: parent.depth + 1 });
  }
  const filler = Buffer.alloc(maxSize, 'tavro ');
  for (let i = 0; i < files; i++) {
    const size = rng() < 0.03 ? 0 : Math.min(filler.length, Math.round(Math.exp(Math.log(600) + 1.4 * rng.gauss())));
    const ext = rng.pick(exts);
    writeFileSync(join(rng.pick(folders).path, `f${i}${ext ? '.' + ext : ''}`), filler.subarray(0, size));
  }
}

// A home folder: a few top folders (what the treemap shows) and the tree below them.
export function makeTree(root, seed = 20261221) {
  const folders = [];
  for (const top of ['Documents', 'Pictures', 'Projects', 'Music', 'Videos', 'Downloads', 'Archive', 'Games']) {
    mkdirSync(join(root, top), { recursive: true });
    folders.push({ path: join(root, top), depth: 1 });
  }
  growTree(seededRandom(seed), folders);
}
