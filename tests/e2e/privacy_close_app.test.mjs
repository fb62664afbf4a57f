// close_app against real windows: an Xvfb display the test starts, small GTK programs with one or
// two windows, and the backend asked over its bridge. Windows are asked to close, never killed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { realpathSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startBackend } from './support/backend.mjs';
import { startXvfb } from './support/desktop.mjs';

const CLIENT = join(dirname(fileURLToPath(import.meta.url)), 'support', 'gtk_windows.py');
// Debian's python (the one with GTK bindings); close_app matches the program image's file name.
const IMAGE = basename(realpathSync('/usr/bin/python3'));

let xvfb;
let backend;
const clients = [];

function startClient(display, count, title) {
  const child = spawn('/usr/bin/python3', [CLIENT, String(count), title], {
    env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  clients.push(child);
  let out = '';
  const seen = (text) =>
    new Promise((resolve, reject) => {
      const check = () => out.includes(text) && resolve();
      child.stdout.setEncoding('utf8').on('data', (c) => {
        out += c;
        check();
      });
      child.once('exit', () => (out.includes(text) ? resolve() : reject(new Error(`client ended without "${text}"`))));
      check();
    });
  const ready = seen('ready');
  return { child, ready, closed: () => seen('closed'), exited: new Promise((r) => child.once('exit', (code, signal) => r({ code, signal }))) };
}

before(async () => {
  xvfb = await startXvfb();
  backend = await startBackend({ extraEnv: { DISPLAY: xvfb.display } });
});

after(async () => {
  for (const c of clients) if (c.exitCode === null) c.kill('SIGKILL');
  await backend?.stop();
  await xvfb?.stop();
});

test('one program with two windows: both are asked to close, no question', async () => {
  const client = startClient(xvfb.display, 2, 'Two windows');
  await client.ready;
  const r = await backend.call('close_app', IMAGE);
  assert.equal(r.ok, true, r.msg);
  assert.equal(r.msg, `Sent close signal to 2 windows of **${IMAGE}**.`);
  const { code, signal } = await client.exited;
  assert.equal(signal, null, 'the program ended by itself, not by a signal');
  assert.equal(code, 0);
});

test('windows of two programs: a token first, then both close', async () => {
  const a = startClient(xvfb.display, 1, 'First');
  const b = startClient(xvfb.display, 1, 'Second');
  await Promise.all([a.ready, b.ready]);
  const ask = await backend.call('close_app', IMAGE);
  assert.equal(ask.ok, false);
  assert.equal(ask.needs_confirm, true);
  assert.equal(ask.process_count, 2);
  assert.equal(ask.window_count, 2);
  assert.equal(ask.msg, `**${IMAGE}** has 2 separate processes with 2 visible windows. Close all of them?`);
  assert.equal(a.child.exitCode, null, 'nothing closed before the answer');
  const done = await backend.call('confirm_action', ask.token);
  assert.equal(done.msg, `Closed 2 windows of **${IMAGE}**.`);
  const ends = await Promise.all([a.exited, b.exited]);
  for (const e of ends) assert.deepEqual(e, { code: 0, signal: null });
  assert.equal((await backend.call('confirm_action', ask.token)).msg, 'Action expired or not found.');
});

test('protected and missing programs are refused, and nothing is closed', async () => {
  const client = startClient(xvfb.display, 1, 'Bystander');
  await client.ready;
  const xvfbAnswer = await backend.call('close_app', 'Xvfb');
  assert.equal(xvfbAnswer.msg, '**Xvfb** is a protected process — it cannot be closed from here.');
  const ssh = await backend.call('close_app', 'sshd');
  assert.equal(ssh.ok, false);
  const missing = await backend.call('close_app', 'no such program');
  assert.equal(missing.msg, 'No visible windows found for **no such program**. It may not be running.');
  assert.equal(client.child.exitCode, null);
  client.child.kill('SIGTERM');
});

test('a Wayland desktop without X11 gets a clear answer', async () => {
  const wayland = await startBackend({ extraEnv: { WAYLAND_DISPLAY: 'wayland-tavro-test' } });
  try {
    const r = await wayland.call('close_app', 'gedit');
    assert.deepEqual(r, { ok: false, msg: "Can't close windows on this desktop: it lets no other program close its windows." });
  } finally {
    await wayland.stop();
  }
});
