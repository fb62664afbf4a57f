// Runs Tavro as a desktop program under an Xvfb display that the test starts itself, in a home
// and data folder of its own, and looks at its windows with xwininfo.
import { execFile, spawn } from 'node:child_process';
import { mkdir, mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { backendBinary } from './backend.mjs';

const run = promisify(execFile);

export async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 15_000);
    xvfb.stdio[3].setEncoding('utf8').on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return {
    display,
    async stop() {
      xvfb.kill('SIGTERM');
      await new Promise((r) => (xvfb.exitCode !== null ? r() : xvfb.once('exit', r)));
    },
  };
}

// A folder tree for one user of Tavro; several starts may share it, as one user's starts do.
export async function makeUserDirs() {
  const root = await mkdtemp(join(tmpdir(), 'tavro-desktop-'));
  const dirs = {
    root,
    home: join(root, 'home'),
    data: join(root, 'data'),
    runtime: join(root, 'runtime'),
  };
  for (const d of [dirs.home, dirs.data, dirs.runtime]) await mkdir(d, { recursive: true, mode: 0o700 });
  return {
    ...dirs,
    remove: async () => {
      await endStragglers(root);
      await rm(root, { recursive: true, force: true });
    },
  };
}

// Ends the processes that a run left behind with its folder in their command line or their
// environment: the desktop libraries start an accessibility bus (its launcher, and a dbus-daemon
// on a socket in the run's XDG_RUNTIME_DIR) that outlives the application.
export async function endStragglers(root) {
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    let seen;
    try {
      seen = (await readFile(`/proc/${name}/cmdline`, 'utf8')) + (await readFile(`/proc/${name}/environ`, 'utf8'));
    } catch {
      continue; // ended meanwhile, or not ours to read
    }
    if (!seen.includes(root)) continue;
    try {
      process.kill(Number(name), 'SIGKILL');
    } catch {}
  }
}

export function startTavro({ dirs, display, args = [], extraEnv = {} }) {
  const env = { ...process.env };
  for (const name of ['WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_DATA_DIRS']) delete env[name];
  Object.assign(env, {
    DISPLAY: display,
    HOME: dirs.home,
    TAVRO_DATA_DIR: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CONFIG_HOME: join(dirs.home, '.config'),
    XDG_DATA_HOME: join(dirs.home, '.local', 'share'),
    XDG_CACHE_HOME: join(dirs.home, '.cache'),
    TAVRO_TEST_HOOKS: '1',
    ...extraEnv,
  });
  if (!display) delete env.DISPLAY;
  const child = spawn(backendBinary(), args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  const waiters = [];
  child.stdout.setEncoding('utf8').on('data', (c) => {
    stdout += c;
    for (const w of waiters.splice(0)) w();
  });
  child.stderr.setEncoding('utf8').on('data', (c) => (stderr += c));
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    stdout: () => stdout,
    stderr: () => stderr,
    // Resolves when stdout holds the text; rejects on time-out or when the process ends first.
    async waitFor(text, ms = 30_000) {
      const deadline = Date.now() + ms;
      while (!stdout.includes(text)) {
        if (child.exitCode !== null || child.signalCode !== null)
          throw new Error(`tavro ended before printing "${text}"\nstdout: ${stdout}\nstderr: ${stderr}`);
        if (Date.now() > deadline) throw new Error(`no "${text}" within ${ms} ms\nstdout: ${stdout}\nstderr: ${stderr}`);
        await new Promise((r) => {
          waiters.push(r);
          setTimeout(r, 100);
        });
      }
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
    },
  };
}

// What a later start, or a test, says to the running instance over its socket.
export function tellInstance(dirs, request) {
  return new Promise((resolve, reject) => {
    const socket = connect(join(dirs.runtime, 'Dovrakel_SingleInstance.sock'), () => {
      socket.end(`${request}\n`, resolve);
    });
    socket.once('error', reject);
  });
}

// "IsViewable", "IsUnMapped" or null when no window has the title.
export async function mapState(display, title) {
  try {
    const { stdout } = await run('xwininfo', ['-display', display, '-name', title]);
    return stdout.match(/Map State: (\w+)/)?.[1] ?? null;
  } catch {
    return null;
  }
}

export async function waitForMapState(display, title, wanted, ms = 10_000) {
  const deadline = Date.now() + ms;
  let state;
  while (Date.now() < deadline) {
    state = await mapState(display, title);
    if (state === wanted) return state;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`window "${title}" stayed ${state} instead of ${wanted}`);
}

export async function screenshot(display, file) {
  await run('import', ['-display', display, '-window', 'root', file]);
}

// The top-left corner and size of the window with that title, or null.
export async function windowGeometry(display, title) {
  try {
    const { stdout } = await run('xwininfo', ['-display', display, '-name', title]);
    const num = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1]);
    return { id: Number(stdout.match(/Window id: (0x[0-9a-f]+)/)?.[1]), x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
  } catch {
    return null;
  }
}

// The colour shown at a point of the screen, as [r, g, b].
export async function pixelAt(display, x, y) {
  const { stdout } = await run('import', ['-display', display, '-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
  const m = stdout.match(/\((\d+),(\d+),(\d+)/);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

// Pointer input through the XTEST extension.
export async function pointer(display, ...args) {
  await run('xdotool', args, { env: { ...process.env, DISPLAY: display } });
}
