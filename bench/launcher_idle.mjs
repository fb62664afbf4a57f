// CPU use of the whole application (Tavro and its web processes) with the folded launcher on
// the screen and nothing moving, beside the same application with the launcher switched off,
// measured side by side in one run under an Xvfb display of its own: CPU time over wall time,
// in percent of one core. The launcher's animation timer runs only while the wheel moves, so
// the two should match.
//
//   node bench/launcher_idle.mjs [build dir, default build/release]   (SECONDS_TO_MEASURE=30)
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { endStragglers, startXvfb } from '../tests/e2e/support/desktop.mjs';
import { processTreeTicks } from './support.mjs';

const build = resolve(process.argv[2] ?? 'build/release');
const TAVRO = join(build, 'src/app/tavro');
const SECONDS = Number(process.env.SECONDS_TO_MEASURE ?? 30);

function start(args, env) {
  const child = spawn(TAVRO, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.setEncoding('utf8').on('data', (c) => (out += c));
  return {
    child,
    async waitFor(text) {
      while (!out.includes(text)) await new Promise((r) => setTimeout(r, 100));
      return out;
    },
  };
}

async function measure(display, launcherOn) {
  const root = await mkdtemp(join(tmpdir(), 'tavro-launcher-bench-'));
  const runtime = join(root, 'runtime');
  await mkdir(runtime, { recursive: true, mode: 0o700 });
  const env = { ...process.env, DISPLAY: display, HOME: root, XDG_RUNTIME_DIR: runtime, TAVRO_DATA_DIR: join(root, 'data'), TAVRO_TEST_HOOKS: '1' };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  // The first-run question answered and the launcher switched through a browser-mode start.
  const setup = start(['--browser=0'], env);
  const [, port, token] = (await setup.waitFor('#token=')).match(/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+)/);
  for (const [method, args] of [['apply_first_run_mode', ['work']], ['set_launcher_enabled', [launcherOn]]]) {
    await fetch(`http://127.0.0.1:${port}/api/call`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': token },
      body: JSON.stringify({ method, args }),
    });
  }
  setup.child.kill('SIGTERM');
  await new Promise((r) => setup.child.once('exit', r));

  const app = start([], env);
  await app.waitFor('main page painted');
  await app.waitFor(launcherOn ? 'launcher started' : 'launcher not started');
  await new Promise((r) => setTimeout(r, 3000)); // start-up work over
  const t0 = performance.now();
  const c0 = await processTreeTicks(app.child.pid);
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const c1 = await processTreeTicks(app.child.pid);
  const wall = (performance.now() - t0) / 1000;
  app.child.kill('SIGTERM');
  await new Promise((r) => app.child.once('exit', r));
  await endStragglers(root);
  await rm(root, { recursive: true, force: true });
  return (100 * (c1 - c0)) / 100 / wall;
}

const x = await startXvfb();
try {
  const [on, off] = await Promise.all([measure(x.display, true), measure(x.display, false)]);
  console.log(`folded launcher shown, nothing moving: ${on.toFixed(2)}% of one core over ${SECONDS} s`);
  console.log(`launcher off (peer):                   ${off.toFixed(2)}% of one core`);
  console.log(`difference: ${(on - off).toFixed(2)} points (target: no more than with the launcher off, one CPU tick over the run is ${(100 / SECONDS / 100).toFixed(2)} points)`);
} finally {
  await x.stop();
}
