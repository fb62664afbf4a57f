// Helpers shared by the scan benchmarks: a seeded random source, timed runs of a program, medians.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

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

// Every benchmark takes the build folder as its first argument.
const TIMER = join(resolve(process.argv[2] ?? 'build/release'), 'bench/process_timer');

// Runs the program to its end; returns its wall time in ms (start-up included, as for the peer)
// and its standard output. The time is taken by process_timer from the program's start to its
// end: starting a process from this script costs several milliseconds more, the same for every
// program, which would only blur the comparison. A failing run stops the benchmark. `pin`
// ("0,1") runs it on those processors only (taskset starts the timer there, and the program
// inherits the processors). `env` replaces the environment when given.
export function timedRun(cmd, args, pin, env) {
  const argv = [TIMER, cmd, ...args];
  const [program, rest] = pin ? ['taskset', ['-c', pin, ...argv]] : [argv[0], argv.slice(1)];
  const r = spawnSync(program, rest, {
    encoding: 'utf8',
    maxBuffer: 256 << 20,
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
    ...(env ? { env } : {}),
  });
  if (r.error) throw new Error(`${cmd}: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} exited with ${r.status}: ${r.stderr}`);
  const ns = Number(r.output[3]);
  if (!Number.isFinite(ns) || ns <= 0) throw new Error(`process_timer gave no time for ${cmd}: ${r.stderr}`);
  return { ms: ns / 1e6, stdout: r.stdout, stderr: r.stderr };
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

// The median in-process times a bench target prints as "name value name value ...".
export function inProcess(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
  if (r.status !== 0) throw new Error(`${cmd} exited with ${r.status}: ${r.stderr}`);
  const words = r.stdout.trim().split(/\s+/);
  const out = {};
  for (let i = 0; i + 1 < words.length; i += 2) out[words[i]] = Number(words[i + 1]);
  return out;
}

// A tree of small files in a few thousand folders, from a fixed seed (dir_size.mjs and
// name_search.mjs): each new folder goes below an earlier one, shallow ones more often, so the
// tree is bushy; files are log-normal around 600 bytes, a few empty, none above 256 KB.
export function makeSmallFileTree(root, rng, { files = 100_000, folders = 3000, maxDepth = 7 } = {}) {
  const NAMES = ['src', 'docs', 'assets', 'cache', 'lib', 'test', 'build', 'img', 'data', 'notes', 'old', 'v2'];
  const EXTS = ['txt', 'json', 'js', 'css', 'md', 'png', 'py', 'h', 'cc', 'log', 'xml', 'svg', ''];
  const list = [{ path: root, depth: 0 }];
  while (list.length < folders) {
    const parent = list[Math.floor(rng() ** 2 * list.length)];
    if (parent.depth >= maxDepth) continue;
    const path = join(parent.path, `${rng.pick(NAMES)}-${list.length}`);
    mkdirSync(path);
    list.push({ path, depth: parent.depth + 1 });
  }
  const filler = Buffer.alloc(256 * 1024, 'tavro ');
  for (let i = 0; i < files; i++) {
    const size = rng() < 0.03 ? 0 : Math.min(filler.length, Math.round(Math.exp(Math.log(600) + 1.4 * rng.gauss())));
    const ext = rng.pick(EXTS);
    writeFileSync(join(rng.pick(list).path, `f${i}${ext ? '.' + ext : ''}`), filler.subarray(0, size));
  }
}

export const ratio = (a, b) => (a / b).toFixed(2);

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
