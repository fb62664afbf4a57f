// Start-up to first paint and memory of Tavro's desktop window, side by side with a bare
// WebKitGTK window loading a page of the same size (the same page file), under one Xvfb display.
// Runs each program RUNS times, alternating, and prints medians and the ratios Tavro / bare.
//
//   node bench/startup_memory.mjs [build dir, default build/release]
import { spawn } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { endStragglers, startXvfb } from '../tests/e2e/support/desktop.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'src/app/tavro');
const BARE = join(build, 'bench/bare_webview');
const PAGE = join(build, 'page/index.html');
const RUNS = Number(process.env.RUNS ?? 7);
const SETTLE_MS = 2000; // memory is read once start-up work (the HUD hide at 1.5 s) is over

async function processTree(root) {
  const children = new Map();
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {}
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

async function memoryKb(root) {
  let rss = 0;
  let pss = 0;
  for (const pid of await processTree(root)) {
    try {
      const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(text.match(/^Rss:\s+(\d+)/m)?.[1] ?? 0);
      pss += Number(text.match(/^Pss:\s+(\d+)/m)?.[1] ?? 0);
    } catch {}
  }
  return { rss, pss };
}

async function once(kind, display) {
  const root = await mkdtemp(join(tmpdir(), 'tavro-bench-'));
  const runtime = join(root, 'runtime');
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const env = { ...process.env, DISPLAY: display, HOME: root, XDG_RUNTIME_DIR: runtime, TAVRO_DATA_DIR: join(root, 'data'), TAVRO_TEST_HOOKS: '1' };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const [cmd, args, marker] =
    kind === 'tavro' ? [TAVRO, [], 'test-hook: main page painted'] : [BARE, [PAGE], 'painted'];
  const start = performance.now();
  const child = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  const paintMs = await new Promise((res, rej) => {
    const timer = setTimeout(() => rej(new Error(`${kind}: no first paint within 30 s`)), 30_000);
    child.stdout.setEncoding('utf8').on('data', (c) => {
      out += c;
      if (out.includes(marker)) {
        clearTimeout(timer);
        res(performance.now() - start);
      }
    });
  });
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const mem = await memoryKb(child.pid);
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  await endStragglers(root);
  await rm(root, { recursive: true, force: true });
  return { paintMs, ...mem };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const x = await startXvfb();
const results = { tavro: [], bare: [] };
try {
  for (let i = 0; i < RUNS; i++) {
    for (const kind of i % 2 ? ['bare', 'tavro'] : ['tavro', 'bare']) results[kind].push(await once(kind, x.display));
  }
} finally {
  await x.stop();
}

const summary = {};
for (const kind of ['tavro', 'bare']) {
  summary[kind] = {
    paint: median(results[kind].map((r) => r.paintMs)),
    rss: median(results[kind].map((r) => r.rss)),
    pss: median(results[kind].map((r) => r.pss)),
  };
  console.log(`${kind.padEnd(5)}  first paint ${summary[kind].paint.toFixed(0)} ms   RSS ${(summary[kind].rss / 1024).toFixed(1)} MB   PSS ${(summary[kind].pss / 1024).toFixed(1)} MB   (medians of ${RUNS})`);
}
console.log(`ratio tavro/bare  first paint ${(summary.tavro.paint / summary.bare.paint).toFixed(2)}   RSS ${(summary.tavro.rss / summary.bare.rss).toFixed(2)}   PSS ${(summary.tavro.pss / summary.bare.pss).toFixed(2)}   (target: at most 1.20)`);
