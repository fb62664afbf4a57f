// CPU use of the whole application (Tavro and its web processes) with the HUD visible and
// polling once a second, over 60 s, under an Xvfb display of its own: CPU time over wall time,
// in percent of one core. The peer is the same application with the HUD hidden, measured in the
// same run, so the ratio shows what the visible HUD costs.
//
// Two more runs show what the web view itself costs, with stand-in HUD pages that Tavro loads
// instead of its own (TAVRO_PAGE_DIR): "bare poll" asks for get_stats once a second and writes
// one short text with the answer (no figures drawn, nothing moving); "bare dot" changes the
// opacity of one 8 px dot four times a second and does nothing else, as a four-frame pulse does.
//
//   node bench/hud_idle.mjs [build dir, default build/release]   (SECONDS=60 by default)
import { spawn } from 'node:child_process';
import { copyFile, mkdtemp, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { endStragglers, startXvfb, tellInstance } from '../tests/e2e/support/desktop.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'src/app/tavro');
const SECONDS = Number(process.env.SECONDS_TO_MEASURE ?? 60);
const TICKS = 100; // USER_HZ on Linux

async function treeTicks(root) {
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

const BARE_PAGES = {
  'bare poll': `let id = 1;
window.__tavro = { reply(_id, ok, v) { if (ok && v && !v.error) document.getElementById('t').textContent = String(v.cpu); } };
setInterval(() => window.webkit.messageHandlers.tavro_hud.postMessage(JSON.stringify({ id: id++, method: 'get_stats', args: [] })), 1000);`,
  'bare dot': `let n = 0;
setInterval(() => { n += 1; document.getElementById('d').style.opacity = String(0.65 + 0.35 * Math.cos(n * Math.PI / 4)); }, 250);`,
};

// A folder with the real main page and a stand-in HUD page running `script`.
async function barePages(script) {
  const dir = await mkdtemp(join(tmpdir(), 'tavro-hud-bare-'));
  await copyFile(join(build, 'page/index.html'), join(dir, 'index.html'));
  await writeFile(
    join(dir, 'hud.html'),
    `<!doctype html><html><body style="background:#07090D;color:#DDE4F0;font:13px sans-serif">
<span id="t">–</span> <span id="d" style="display:inline-block;width:8px;height:8px;border-radius:50%;background:#00D4AA"></span>
<script>window._hudPollStart = () => {}; window._hudPollStop = () => {};\n${script}</script></body></html>`,
  );
  return dir;
}

async function measure(display, showHud, pageDir) {
  const root = await mkdtemp(join(tmpdir(), 'tavro-hud-bench-'));
  const dirs = { root, home: root, data: join(root, 'data'), runtime: join(root, 'runtime') };
  await mkdir(dirs.runtime, { recursive: true, mode: 0o700 });
  const env = { ...process.env, DISPLAY: display, HOME: root, XDG_RUNTIME_DIR: dirs.runtime, TAVRO_DATA_DIR: dirs.data, TAVRO_TEST_HOOKS: '1' };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  if (pageDir) env.TAVRO_PAGE_DIR = pageDir;
  else delete env.TAVRO_PAGE_DIR;
  const child = spawn(TAVRO, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.setEncoding('utf8').on('data', (c) => (out += c));
  while (!out.includes('main page painted')) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 2500)); // start-up work over (the HUD is hidden at 1.5 s)
  if (showHud) {
    await tellInstance(dirs, 'toggle-hud');
    await new Promise((r) => setTimeout(r, 2000));
  }
  const t0 = performance.now();
  const c0 = await treeTicks(child.pid);
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const c1 = await treeTicks(child.pid);
  const wall = (performance.now() - t0) / 1000;
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  await endStragglers(root);
  await rm(root, { recursive: true, force: true });
  return (100 * (c1 - c0)) / TICKS / wall;
}

const x = await startXvfb();
try {
  // The four runs go side by side: each has its own instance, and the machine has cores to spare.
  const bare = {};
  for (const [name, script] of Object.entries(BARE_PAGES)) bare[name] = await barePages(script);
  const [visible, hidden, barePoll, bareDot] = await Promise.all([
    measure(x.display, true),
    measure(x.display, false),
    measure(x.display, true, bare['bare poll']),
    measure(x.display, true, bare['bare dot']),
  ]);
  for (const dir of Object.values(bare)) await rm(dir, { recursive: true, force: true });
  console.log(`HUD visible, polling at 1 Hz: ${visible.toFixed(2)}% of one core over ${SECONDS} s (target: at most 1%)`);
  console.log(`HUD hidden (peer):            ${hidden.toFixed(2)}% of one core`);
  console.log(`ratio visible/hidden: ${(visible / Math.max(hidden, 0.01)).toFixed(2)}`);
  console.log(`web view floor, bare poll (get_stats and one text a second): ${barePoll.toFixed(2)}% of one core`);
  console.log(`web view floor, bare dot (one 8 px dot, 4 frames a second):  ${bareDot.toFixed(2)}% of one core`);
} finally {
  await x.stop();
}
