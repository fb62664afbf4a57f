// `tavro-cli size` side by side with `du -sb` on a tree of 100000 small files in a few thousand
// folders, generated here from a fixed seed. Warms the cache with one untimed run of each, then
// alternates RUNS timed runs of the whole processes, prints medians, the ratio Tavro / du and the
// walk's time inside the process (dir_size_tavro), and checks the totals; exits 1 if they
// disagree or the ratio misses its target.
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
import { alternate, inProcess, makeSmallFileTree, ratio, seededRandom, timedRun } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const CLI = join(build, 'src/cli/tavro-cli');
const IN_PROCESS = join(build, 'bench/dir_size_tavro');
const RUNS = Number(process.env.RUNS ?? 7);
const SEED = 20240612;
const FILES = 100_000;
const FOLDERS = 3000;
const TARGET = 0.8;

const sumOf = (args) =>
  execFileSync('find', args, { encoding: 'utf8', maxBuffer: 64 << 20 })
    .split('\n')
    .filter(Boolean)
    .reduce((n, s) => n + Number(s), 0);

const root = mkdtempSync(join(tmpdir(), 'tavro-bench-size-'));
try {
  makeSmallFileTree(root, seededRandom(SEED), { files: FILES, folders: FOLDERS });
  const files = sumOf([root, '-type', 'f', '-printf', '%s\n']);
  const dirs = sumOf([root, '-type', 'd', '-printf', '%s\n']);
  console.log(`tree: ${FILES} files, ${FOLDERS} folders (${root})`);

  const { medians, last } = alternate(
    {
      tavro: () => timedRun(CLI, ['size', root]),
      du: () => timedRun('du', ['-sb', root]),
    },
    RUNS,
  );
  const tavro = Number(last.tavro.stdout.split('\t')[0]);
  const inside = inProcess(IN_PROCESS, [root]);
  const du = Number(last.du.stdout.split('\t')[0]);
  console.log(`tavro-cli size  ${medians.tavro.toFixed(1)} ms   (median of ${RUNS}; ${tavro} bytes)`);
  console.log(`du -sb          ${medians.du.toFixed(1)} ms   (median of ${RUNS}; ${du} bytes)`);
  console.log(`in the process  ${inside.walk.toFixed(1)} ms   (dir_size_tavro, median)`);
  const r = medians.tavro / medians.du;
  console.log(`ratio tavro/du ${ratio(medians.tavro, medians.du)}   (target: at most ${TARGET.toFixed(2)})`);
  console.log(`find: regular files ${files} bytes, folders' own sizes ${dirs} bytes`);
  const filesAgree = tavro === files;
  const duAgrees = du === files + dirs;
  console.log(`tavro = sum of regular files: ${filesAgree ? 'yes' : 'no'}`);
  console.log(`du -sb = files + folders: ${duAgrees ? 'yes' : 'no'}`);
  process.exitCode = filesAgree && duAgrees && r <= TARGET ? 0 : 1;
} finally {
  if (process.env.KEEP !== '1') rmSync(root, { recursive: true, force: true });
}
