// The chat's name search (name_search_tavro: SystemQueries::search_files over $HOME, the whole
// process) side by side with `find HOME -iname '*Q*'` on a home of 100000 small files in 3000
// folders, generated here from a fixed seed (the tree of dir_size.mjs). The query matches a
// dozen files, so both walk the whole home. One untimed run of each warms the cache; then RUNS
// timed runs, alternating; medians, the ratio, and the search's time inside the process. Checks
// that both found the same files; exits 1 if not, or when the ratio is above 1.0.
//
//   node bench/name_search.mjs [build dir, default build/release]     (RUNS=7, KEEP=1 keeps the home)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { alternate, makeSmallFileTree, ratio, seededRandom, timedRun } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const SEARCH = join(build, 'bench/name_search_tavro');
const RUNS = Number(process.env.RUNS ?? 7);
const SEED = 20240612;
const QUERY = 'f1234';
const TARGET = 1.0;

const home = mkdtempSync(join(tmpdir(), 'tavro-bench-home-'));
// The search reads HOME; everything else it might read points into the temp home too.
const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'), OneDrive: '' };
const run = (cmd, args) => timedRun(cmd, args, undefined, env);
const sorted = (text) => text.split('\n').filter(Boolean).sort().join('\n');

try {
  makeSmallFileTree(home, seededRandom(SEED));
  console.log(`home: 100000 files in 3000 folders (${home}); query "${QUERY}"`);
  const { medians, last } = alternate(
    {
      tavro: () => run(SEARCH, [QUERY]),
      find: () => run('find', [home, '-iname', `*${QUERY}*`]),
    },
    RUNS,
  );
  const inside = run(SEARCH, [QUERY, '--time', '7']).stdout.trim().split(/\s+/);
  const count = last.tavro.stdout.split('\n').filter(Boolean).length;
  console.log(`tavro name search  ${medians.tavro.toFixed(1)} ms   (median of ${RUNS}; ${count} files)`);
  console.log(`find -iname        ${medians.find.toFixed(1)} ms`);
  console.log(`in the process     ${Number(inside[1]).toFixed(1)} ms   (median of 7)`);
  const r = medians.tavro / medians.find;
  console.log(`ratio tavro/find ${ratio(medians.tavro, medians.find)}   (target: at most ${TARGET.toFixed(2)})`);
  const same = sorted(last.tavro.stdout) === sorted(last.find.stdout);
  console.log(`same files: ${same ? 'yes' : 'no'}`);
  process.exitCode = same && r <= TARGET ? 0 : 1;
} finally {
  if (process.env.KEEP !== '1') rmSync(home, { recursive: true, force: true });
}
