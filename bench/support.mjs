// Helpers shared by the scan benchmarks: a seeded random source, timed runs of a program, medians.
import { spawnSync } from 'node:child_process';

// mulberry32: small, fast and the same on every machine, so a seed always gives the same corpus.
export function seededRandom(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)); // lo..hi inclusive
  next.pick = (xs) => xs[Math.floor(next() * xs.length)];
  // Standard normal (Box-Muller), for log-normal sizes.
  next.gauss = () => Math.sqrt(-2 * Math.log(1 - next())) * Math.cos(2 * Math.PI * next());
  next.shuffle = (xs) => {
    for (let i = xs.length - 1; i > 0; i--) {
      const j = Math.floor(next() * (i + 1));
      [xs[i], xs[j]] = [xs[j], xs[i]];
    }
    return xs;
  };
  return next;
}

// Runs the program to its end; returns its wall time in ms (start-up included, as for the peer)
// and its standard output. A failing run stops the benchmark.
export function timedRun(cmd, args) {
  const start = process.hrtime.bigint();
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 256 << 20 });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (r.error) throw new Error(`${cmd}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} exited with ${r.status}: ${r.stderr}`);
  return { ms, stdout: r.stdout, stderr: r.stderr };
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Warm-up run of each program, then RUNS timed runs alternating which goes first; medians in ms.
export function alternate(programs, runs) {
  const times = Object.fromEntries(Object.keys(programs).map((k) => [k, []]));
  const last = {};
  for (const [name, run] of Object.entries(programs)) last[name] = run(); // untimed: warms the cache
  const names = Object.keys(programs);
  for (let i = 0; i < runs; i++) {
    for (const name of i % 2 ? [...names].reverse() : names) {
      const r = programs[name]();
      times[name].push(r.ms);
      last[name] = r;
    }
  }
  return { medians: Object.fromEntries(names.map((n) => [n, median(times[n])])), last };
}

// CPU ticks (USER_HZ, 100 a second) used so far by a process and all its descendants.
export async function processTreeTicks(root) {
  const { readdir, readFile } = await import('node:fs/promises');
  const parents = new Map();
  const ticks = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(f[1]));
      ticks.set(Number(name), Number(f[11]) + Number(f[12]));
    } catch {}
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) {
        sum += t;
        break;
      }
    }
  }
  return sum;
}
