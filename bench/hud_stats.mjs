// One HUD refresh side by side with `ps -e -o pid,comm,rss,%cpu` (bench/hud_stats.cc does the
// timing, alternating the two in one loop). Starts SLEEPERS idle processes first, so the machine
// has a desktop's process count even in a bare container, and ends them at the end.
//
//   node bench/hud_stats.mjs [build dir, default build/release]     (RUNS=15, SLEEPERS=300)
import { spawn, spawnSync } from 'node:child_process';
import { join, resolve } from 'node:path';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'bench/hud_stats');
const RUNS = Number(process.env.RUNS ?? 15);
const SLEEPERS = Number(process.env.SLEEPERS ?? 300);

const sleepers = [];
try {
  for (let i = 0; i < SLEEPERS; i++) sleepers.push(spawn('sleep', ['60'], { stdio: 'ignore' }));
  const r = spawnSync(TAVRO, [String(RUNS)], { encoding: 'utf8' });
  if (r.error) throw r.error;
  process.stdout.write(r.stdout);
  process.stderr.write(r.stderr);
  console.log(`(${SLEEPERS} sleeping processes started for the run)`);
  process.exitCode = r.status ?? 1;
} finally {
  for (const child of sleepers) child.kill('SIGKILL');
}
