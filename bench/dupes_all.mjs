// `tavro-cli dupes --all` side by side with `jdupes -r -q` and `rmlint -T df -o fdupes` (its
// duplicate files, printed as groups) on a tree of 20000 files generated here from a fixed seed:
// small and middling files in nested folders, copies among them, and many files that share a
// size but not their content (some differ only in their last byte). One untimed run of each
// warms the cache; then RUNS timed runs of the whole processes, alternating; medians, the ratios
// against each peer, the search's time inside the process (duplicates_tavro --all), and a check
// that all three find the same groups. Exits 1 if not, or when a ratio is above 1.0.
//
//   node bench/dupes_all.mjs [build dir, default build/release]     (RUNS=7, KEEP=1 keeps the tree)
import { createCipheriv, createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { alternate, inProcess, ratio, seededRandom, timedRun } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const CLI = join(build, 'src/cli/tavro-cli');
const IN_PROCESS = join(build, 'bench/duplicates_tavro');
const RUNS = Number(process.env.RUNS ?? 7);
const SEED = 20240613;
const FILES = 20_000;
const TARGET = 1.0;

function bytesOf(id, size) {
  const key = createHash('sha256').update(`tavro-bench-all-${SEED}`).digest().subarray(0, 16);
  const iv = Buffer.alloc(16);
  iv.writeUInt32BE(id, 0);
  return createCipheriv('aes-128-ctr', key, iv).update(Buffer.alloc(size));
}

function writeTree(root, rng) {
  const folders = [''];
  for (let i = 0; i < 400; i++) folders.push(join(rng.pick(folders), `dir${i}`));
  const shared = Array.from({ length: 150 }, () => rng.int(100, 200_000)); // sizes many files share
  const size = () => (rng() < 0.4 ? rng.pick(shared) : Math.max(1, Math.round(Math.exp(Math.log(6000) + 1.5 * rng.gauss()))));
  const planted = [];
  let n = 0;
  let id = 0;
  const put = (bytes) => {
    const path = join(root, rng.pick(folders), `file${n++}.dat`);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, bytes);
    return path;
  };
  while (n < FILES) {
    const s = Math.min(size(), 4_000_000);
    const bytes = bytesOf(id++, s);
    const roll = rng();
    if (roll < 0.08) {
      // A copy or two.
      const group = [put(bytes)];
      for (let c = rng.pick([1, 1, 2]); c > 0 && n < FILES; c--) group.push(put(bytes));
      if (group.length > 1) planted.push(group);
    } else if (roll < 0.12) {
      // A twin but for the last byte.
      put(bytes);
      const other = Buffer.from(bytes);
      other[other.length - 1] ^= 0xff;
      if (n < FILES) put(other);
    } else {
      put(bytes);
    }
  }
  return planted;
}

const canonical = (groups) => groups.map((g) => [...g].sort().join('\n')).sort().join('\n\n');
function parseGroups(text, root) {
  const groups = [];
  let current = [];
  for (const line of text.split('\n')) {
    if (line === '') {
      if (current.length) groups.push(current);
      current = [];
    } else current.push(resolve(root, line));
  }
  if (current.length) groups.push(current);
  return groups;
}

const root = mkdtempSync(join(tmpdir(), 'tavro-bench-all-'));
try {
  const planted = writeTree(root, seededRandom(SEED));
  console.log(`tree: ${FILES} files in 400 folders, ${planted.length} planted groups (${root})`);
  const { medians, last } = alternate(
    {
      tavro: () => timedRun(CLI, ['dupes', '--all', root]),
      jdupes: () => timedRun('jdupes', ['-r', '-q', root]),
      rmlint: () => timedRun('rmlint', ['-T', 'df', '-o', 'fdupes', root]),
    },
    RUNS,
  );
  const inside = inProcess(IN_PROCESS, [root, '--all']);
  const found = Object.fromEntries(Object.entries(last).map(([k, r]) => [k, canonical(parseGroups(r.stdout, root))]));
  console.log(`tavro-cli dupes --all  ${medians.tavro.toFixed(1)} ms   (median of ${RUNS}; ${parseGroups(last.tavro.stdout, root).length} groups)`);
  console.log(`jdupes -r -q           ${medians.jdupes.toFixed(1)} ms`);
  console.log(`rmlint -T df           ${medians.rmlint.toFixed(1)} ms`);
  console.log(`in the process: walk ${inside.walk.toFixed(1)} ms, grouping ${inside.group.toFixed(1)} ms, total ${inside.total.toFixed(1)} ms (duplicates_tavro --all, medians)`);
  const rj = medians.tavro / medians.jdupes;
  const rr = medians.tavro / medians.rmlint;
  console.log(`ratio tavro/jdupes ${ratio(medians.tavro, medians.jdupes)}   ratio tavro/rmlint ${ratio(medians.tavro, medians.rmlint)}   (target: at most ${TARGET.toFixed(2)})`);
  const same = found.tavro === found.jdupes && found.tavro === found.rmlint;
  const asPlanted = found.tavro === canonical(planted);
  console.log(`same groups as jdupes and rmlint: ${same ? 'yes' : 'no'}; as planted: ${asPlanted ? 'yes' : 'no'}`);
  process.exitCode = same && asPlanted && rj <= TARGET && rr <= TARGET ? 0 : 1;
} finally {
  if (process.env.KEEP !== '1') rmSync(root, { recursive: true, force: true });
}
