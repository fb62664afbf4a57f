// Starts the real Tavro binary in browser mode for a test, in a home and data folder of its
// own, and stops it again.
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const ADDRESS = /http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-fA-F]{32,})/;
const START_LIMIT_MS = 30_000;
const STOP_LIMIT_MS = 5_000;

// Variables that would let the backend reach the user's own desktop session or instance.
const DROPPED = ['DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR', 'XDG_DATA_DIRS'];

export function backendBinary() {
  const bin = process.env.TAVRO_BIN;
  if (!bin) throw new Error('TAVRO_BIN must name the tavro binary (for example build/dev/src/app/tavro)');
  return bin;
}

// prepareHome(dirs), when given, runs after the folders exist and before the binary starts;
// it may fill the home folder and return more environment variables. Unless firstRun is set,
// the kind of PC is answered ("work", which keeps every default) so that the first-run
// question does not cover the page.
export async function startBackend({ extraEnv = {}, prepareHome = null, firstRun = false } = {}) {
  const bin = backendBinary();
  const root = await mkdtemp(join(tmpdir(), 'tavro-e2e-'));
  const dirs = {
    home: join(root, 'home'),
    data: join(root, 'data'),
    xdgData: join(root, 'home', '.local', 'share'),
    xdgConfig: join(root, 'home', '.config'),
    xdgCache: join(root, 'home', '.cache'),
    runtime: join(root, 'runtime'),
  };
  for (const dir of Object.values(dirs)) await mkdir(dir, { recursive: true, mode: 0o700 });
  let preparedEnv = {};
  try {
    if (prepareHome) preparedEnv = (await prepareHome(dirs)) ?? {};
  } catch (e) {
    await rm(root, { recursive: true, force: true });
    throw e;
  }

  const env = { ...process.env };
  for (const name of DROPPED) delete env[name];
  Object.assign(env, {
    HOME: dirs.home,
    TAVRO_DATA_DIR: dirs.data,
    XDG_DATA_HOME: dirs.xdgData,
    XDG_CONFIG_HOME: dirs.xdgConfig,
    XDG_CACHE_HOME: dirs.xdgCache,
    XDG_RUNTIME_DIR: dirs.runtime,
    TAVRO_TEST_HOOKS: '1',
    ...preparedEnv,
    ...extraEnv,
  });

  const child = spawn(bin, ['--browser=0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => {
    stderr += chunk;
  });

  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`tavro printed no address within ${START_LIMIT_MS} ms\nstdout: ${stdout}\nstderr: ${stderr}`));
    }, START_LIMIT_MS);
    child.stdout.setEncoding('utf8').on('data', (chunk) => {
      stdout += chunk;
      const m = stdout.match(ADDRESS);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[0], port: Number(m[1]), token: m[2] });
      }
    });
    child.once('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`tavro ended before printing its address (code ${code}, signal ${signal})\nstderr: ${stderr}`));
    });
  }).catch(async (e) => {
    child.kill('SIGKILL');
    await rm(root, { recursive: true, force: true });
    throw e;
  });

  const origin = `http://127.0.0.1:${address.port}`;
  const backend = {
    ...address,
    origin,
    dirs,
    child,
    env,
    stderr: () => stderr,
    // Calls a bridge method the way the page does, for setting up and checking state.
    async call(method, ...args) {
      const res = await fetch(`${origin}/api/call`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': address.token },
        body: JSON.stringify({ method, args }),
      });
      const body = await res.json();
      if (!body.ok) throw new Error(`${method} failed: ${body.error}`);
      return body.value;
    },
    async push(fn, arg) {
      const res = await fetch(`${origin}/api/test/push`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': address.token },
        body: JSON.stringify(arg === undefined ? { fn } : { fn, arg }),
      });
      if (!res.ok) throw new Error(`push ${fn} refused: HTTP ${res.status} ${await res.text()}`);
      return res.json();
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), STOP_LIMIT_MS);
        await exited;
        clearTimeout(timer);
      }
      await rm(root, { recursive: true, force: true });
    },
  };
  if (!firstRun) await backend.call('apply_first_run_mode', 'work');
  return backend;
}
