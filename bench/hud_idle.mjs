// CPU use of the whole application (Tavro and all its child processes) with the HUD visible and
// polling once a second, over 60 s, under an Xvfb display of its own: CPU time over wall time, in
// percent of one core. Measured in the same run, one after the other:
//   - the native HUD with the main window hidden to the tray, and again with it shown but idle;
//   - the HUD page in a web view (TAVRO_HUD_WEB=1), the reference the native HUD replaces;
//   - the HUD hidden (the floor: the application with its main window, nothing polled).
//
//   node bench/hud_idle.mjs [build dir, default build/release]   (SECONDS_TO_MEASURE=60 by default)
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { endStragglers, startXvfb, tellInstance } from '../tests/e2e/support/desktop.mjs';
import { processTreeTicks } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'src/app/tavro');
const SECONDS = Number(process.env.SECONDS_TO_MEASURE ?? 60);
const TICKS = 100; // USER_HZ on Linux


async function measure(display, { showHud, hideMain = false, web = false }) {
  const root = await mkdtemp(join(tmpdir(), 'tavro-hud-bench-'));
  const dirs = { root, home: root, data: join(root, 'data'), runtime: join(root, 'runtime') };
  await mkdir(dirs.runtime, { recursive: true, mode: 0o700 });
  const env = { ...process.env, DISPLAY: display, HOME: root, XDG_RUNTIME_DIR: dirs.runtime, TAVRO_DATA_DIR: dirs.data, TAVRO_TEST_HOOKS: '1' };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.TAVRO_PAGE_DIR;
  if (web) env.TAVRO_HUD_WEB = '1';
  else delete env.TAVRO_HUD_WEB;
  const child = spawn(TAVRO, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.setEncoding('utf8').on('data', (c) => (out += c));
  while (!out.includes('main page painted')) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 2500)); // start-up work over (the HUD is hidden at 1.5 s)
  if (hideMain) {
    await tellInstance(dirs, 'close'); // hides it (tray_on_close is "true" by default)
    while (!/main window (hidden|minimised)/.test(out)) await new Promise((r) => setTimeout(r, 100));
  }
  if (showHud) {
    await tellInstance(dirs, 'toggle-hud');
    await new Promise((r) => setTimeout(r, 2000));
  }
  const t0 = performance.now();
  const c0 = await processTreeTicks(child.pid);
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const c1 = await processTreeTicks(child.pid);
  const wall = (performance.now() - t0) / 1000;
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  await endStragglers(root);
  await rm(root, { recursive: true, force: true });
  return (100 * (c1 - c0)) / TICKS / wall;
}

// One configuration at a time, each on an X display of its own: side by side, the instances
// shared one X server (the web view's repaints slowed every other window's) and each listed the
// others' processes on every poll, neither of which a user's single instance meets.
async function alone(options) {
  const x = await startXvfb();
  try {
    return await measure(x.display, options);
  } finally {
    await x.stop();
  }
}

{
  const nativeAlone = await alone({ showHud: true, hideMain: true });
  const nativeWithMain = await alone({ showHud: true });
  const web = await alone({ showHud: true, web: true });
  const hidden = await alone({ showHud: false });
  const pct = (v) => `${v.toFixed(2)}% of one core`;
  console.log(`over ${SECONDS} s, Tavro and all its child processes:`);
  console.log(`native HUD visible, polling at 1 Hz, main window hidden:      ${pct(nativeAlone)} (target: at most 1%)`);
  console.log(`native HUD visible, polling at 1 Hz, main window shown, idle: ${pct(nativeWithMain)} (target: at most 1%)`);
  console.log(`web-view HUD visible, polling at 1 Hz, main window shown:     ${pct(web)} (reference)`);
  console.log(`HUD hidden, main window shown:                                ${pct(hidden)} (reference)`);
  console.log(`ratio native/web (main window shown): ${(nativeWithMain / Math.max(web, 0.01)).toFixed(2)}`);
  console.log(`the native HUD's own share (shown minus hidden): ${(nativeWithMain - hidden).toFixed(2)}% of one core`);
}
