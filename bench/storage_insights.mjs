// get_folder_sizes and get_file_type_breakdown of the running program on a home folder of
// 100000 small files, side by side with `du -b --max-depth=1` and `find -type f -printf
// '%s %f\n'` (output thrown away) on the same tree. Warm cache; runs alternate; medians and
// ratios are printed, and the folder totals are checked against du. Targets: 1.0 or less.
//
//   TAVRO_BIN=build/release/src/app/tavro node bench/storage_insights.mjs   (RUNS=7)
import { spawnSync } from 'node:child_process';
import { startBackend } from '../tests/e2e/support/backend.mjs';
import { median } from './support.mjs';
import { FILES, makeTree } from './storage_tree.mjs';

const RUNS = Number(process.env.RUNS ?? 7);
const backend = await startBackend({ prepareHome: async (dirs) => makeTree(dirs.home) });
const home = backend.dirs.home;

function timedTool(cmd, args) {
  const start = process.hrtime.bigint();
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 256 << 20, stdio: ['ignore', cmd === 'find' ? 'ignore' : 'pipe', 'pipe'] });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.status !== 0) throw new Error(`${cmd} failed: ${r.stderr}`);
  return { ms, stdout: r.stdout };
}

async function timedCall(method, ...args) {
  const start = process.hrtime.bigint();
  const value = await backend.call(method, ...args);
  return { ms: Number(process.hrtime.bigint() - start) / 1e6, value };
}

async function pair(name, tavro, peer) {
  const times = { tavro: [], peer: [] };
  let last;
  await tavro();
  peer();
  for (let i = 0; i < RUNS; i++) {
    const order = i % 2 ? ['peer', 'tavro'] : ['tavro', 'peer'];
    for (const which of order) {
      const r = which === 'tavro' ? await tavro() : peer();
      times[which].push(r.ms);
      if (which === 'tavro') last = r.value;
    }
  }
  const t = median(times.tavro);
  const p = median(times.peer);
  console.log(`${name}: ${t.toFixed(0)} ms   peer: ${p.toFixed(0)} ms   ratio ${(t / p).toFixed(2)} (target <= 1.0)`);
  return last;
}

try {
  console.log(`tree: ${FILES} files (${home})`);
  const sizes = await pair('get_folder_sizes', () => timedCall('get_folder_sizes', ''), () => timedTool('du', ['-b', '--max-depth=1', home]));
  // du counts the folders' own sizes too; the file bytes must match find's.
  const files = spawnSync('find', [home, '-mindepth', '2', '-type', 'f', '-printf', '%s\n'], { encoding: 'utf8', maxBuffer: 64 << 20 })
    .stdout.split('\n').filter(Boolean).reduce((n, s) => n + Number(s), 0);
  const total = sizes.folders.reduce((n, f) => n + f.size, 0);
  console.log(`folder totals: ${total} bytes; files below the top folders: ${files} bytes -> ${total === files ? 'same' : 'DIFFERENT'}`);
  await pair('get_file_type_breakdown', () => timedCall('get_file_type_breakdown'), () => timedTool('find', [home, '-type', 'f', '-printf', '%s %f\n']));
} finally {
  await backend.stop();
}
