// Tavro's folder-size walk side by side with `du -sb` on a tree of 100000 small files in a few
// thousand folders, generated here from a fixed seed. Warms the cache with one untimed run of
// each, then alternates RUNS timed runs, prints medians and the ratio Tavro / du, and checks the
// totals; exits 1 if they disagree.
//
// Tavro sums regular files only; du -sb also counts every folder's own apparent size. So Tavro's
// total must equal the sum of the file sizes, and du's that sum plus the folders' sizes (both
// read once with find).
//
//   node bench/dir_size.mjs [build dir, default build/release]     (RUNS=7, KEEP=1 keeps the tree)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { alternate, seededRandom, timedRun } from './support.mjs';
import { growTree } from './storage_tree.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'bench/dir_size_tavro');
const RUNS = Number(process.env.RUNS ?? 7);
const SEED = 20240612;
const FILES = 100_000;
const FOLDERS = 3000;
const MAX_DEPTH = 7;
const EXTS = ['txt', 'json', 'js', 'css', 'md', 'png', 'py', 'h', 'cc', 'log', 'xml', 'svg', ''];

function makeTree(root, rng) {
  growTree(rng, [{ path: root, depth: 0 }], {
    count: FOLDERS,
    files: FILES,
    maxDepth: MAX_DEPTH,
    maxSize: 256 * 1024,
    exts: EXTS,
  });
}

const sumOf = (args) =>
  execFileSync('find', args, { encoding: 'utf8', maxBuffer: 64 << 20 })
    .split('\n')
    .filter(Boolean)
    .reduce((n, s) => n + Number(s), 0);

const root = mkdtempSync(join(tmpdir(), 'tavro-bench-size-'));
try {
  makeTree(root, seededRandom(SEED));
  const files = sumOf([root, '-type', 'f', '-printf', '%s\n']);
  const dirs = sumOf([root, '-type', 'd', '-printf', '%s\n']);
  console.log(`tree: ${FILES} files, ${FOLDERS} folders (${root})`);

  const { medians, last } = alternate(
    {
      tavro: () => timedRun(TAVRO, [root]),
      du: () => timedRun('du', ['-sb', root]),
    },
    RUNS,
  );
  const tavro = Number(last.tavro.stdout.trim());
  const du = Number(last.du.stdout.split('\t')[0]);
  console.log(`tavro   ${medians.tavro.toFixed(1)} ms   (median of ${RUNS}; ${tavro} bytes)`);
  console.log(`du -sb  ${medians.du.toFixed(1)} ms   (median of ${RUNS}; ${du} bytes)`);
  console.log(`ratio tavro/du ${(medians.tavro / medians.du).toFixed(2)}   (target: at most 1.00)`);
  console.log(`find: regular files ${files} bytes, folders' own sizes ${dirs} bytes`);
  const filesAgree = tavro === files;
  const duAgrees = du === files + dirs;
  console.log(`tavro = sum of regular files: ${filesAgree ? 'yes' : 'no'}`);
  console.log(`du -sb = files + folders: ${duAgrees ? 'yes' : 'no'}`);
  process.exitCode = filesAgree && duAgrees ? 0 : 1;
} finally {
  if (process.env.KEEP !== '1') rmSync(root, { recursive: true, force: true });
}
