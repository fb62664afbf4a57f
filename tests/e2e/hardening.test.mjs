// Browser mode against a local attacker and against what crashes and damaged files leave: the
// real server under slow connections and crafted bodies, later starts, a scan cut off by a
// kill, and a damaged database.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rm, writeFile, mkdir } from 'node:fs/promises';
import net from 'node:net';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, screenshot } from './support/browser.mjs';
import { backendBinary, startBackend } from './support/backend.mjs';
import { waitForShell } from './support/page.mjs';

const ADDRESS = /http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+)/;

// Another start of the binary on the same folders; `ended` resolves when it ends. One that would
// run on (it found no instance to hand over to) is ended after `limitMs`.
function startAgain(backend, extraEnv = {}, limitMs = 30_000) {
  const child = spawn(backendBinary(), ['--browser=0'], { env: { ...backend.env, ...extraEnv }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.setEncoding('utf8').on('data', (c) => (stdout += c));
  child.stderr.setEncoding('utf8').on('data', (c) => (stderr += c));
  const limit = limitMs ? setTimeout(() => child.kill('SIGKILL'), limitMs) : null;
  const ended = new Promise((resolve) =>
    child.once('exit', (code, signal) => {
      if (limit) clearTimeout(limit);
      resolve({ code, signal, stdout, stderr });
    }),
  );
  return { child, ended, output: () => stdout };
}

async function until(check, what, timeout = 30_000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

async function timedCall(backend, method) {
  const started = performance.now();
  const res = await fetch(`${backend.origin}/api/call`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': backend.token },
    body: JSON.stringify({ method, args: [] }),
    signal: AbortSignal.timeout(10_000),
  });
  const body = await res.json();
  return { ms: performance.now() - started, status: res.status, body };
}

describe('browser mode under attack', () => {
  let backend;
  before(async () => {
    backend = await startBackend();
  });
  after(async () => backend?.stop());

  test('a real call is answered within a second while 200 slow connections are open, and they are closed', async () => {
    const sockets = [];
    let connected = 0;
    let closed = 0;
    for (let i = 0; i < 200; i++) {
      const s = net.connect(backend.port, '127.0.0.1', () => {
        connected++;
        s.write(`POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:${backend.port}\r\n`);
      });
      s.on('error', () => {});
      s.on('close', () => closed++);
      sockets.push(s);
    }
    // One more header line a second on each, for as long as the server keeps it.
    let n = 0;
    const trickle = setInterval(() => {
      n++;
      for (const s of sockets) if (!s.destroyed) s.write(`X-Slow-${n}: 1\r\n`);
    }, 1000);
    try {
      await until(() => connected === 200, 'the 200 connections');
      const first = await timedCall(backend, 'get_settings');
      assert.equal(first.status, 200);
      assert.equal(first.body.ok, true);
      assert.ok(first.ms < 1000, `the call took ${Math.round(first.ms)} ms`);
      assert.ok(closed < 200, 'the slow connections were still open during the call');
      // Headers have a total time limit, however steadily their lines come.
      await until(() => closed === 200, 'the server to close the slow connections', 30_000);
    } finally {
      clearInterval(trickle);
      for (const s of sockets) s.destroy();
    }
  });

  test('a deeply nested body is refused with the reason and the process lives on', async () => {
    const deep = '['.repeat(300000) + ']'.repeat(300000);
    for (const body of [
      `{"method":"get_settings","args":[${deep}]}`,
      `{"method":"save_settings","args":[{"theme":${deep}}]}`,
    ]) {
      const res = await fetch(`${backend.origin}/api/call`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': backend.token },
        body,
      });
      assert.equal(res.status, 400);
      assert.match((await res.json()).error, /nested too deeply/);
    }
    assert.equal(backend.child.exitCode, null);
    assert.equal((await timedCall(backend, 'get_settings')).body.ok, true);
  });

  test('a second start prints the running address; one that cannot reach the first says why', async () => {
    const again = startAgain(backend);
    const { code, stdout } = await again.ended;
    assert.equal(code, 0);
    const m = stdout.match(ADDRESS);
    assert.ok(m, stdout);
    assert.equal(m[0], backend.url);
    assert.match(stdout, /already running in browser mode/);

    await rm(join(backend.dirs.runtime, 'Dovrakel_SingleInstance.sock'));
    const lost = await startAgain(backend).ended;
    assert.notEqual(lost.code, 0);
    assert.match(lost.stderr, /already running, but it could not be reached: .*Dovrakel_SingleInstance\.sock/);
    assert.doesNotMatch(lost.stdout + lost.stderr, /#token=/);
  });
});

describe('after a crash or a damaged disk', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => browser?.close());

  test('a scan cut off by a kill shows in the history as failed, with the reason', async () => {
    let hold = '';
    const first = await startBackend({
      prepareHome: async (dirs) => {
        hold = join(dirs.home, '..', 'scan-hold');
        await writeFile(hold, '');
        return { TAVRO_TEST_SCAN_HOLD: hold };
      },
    });
    let next = null;
    try {
      assert.equal((await first.call('start_scan', true)).ok, true);
      await until(async () => (await first.call('get_history'))[0]?.status === 'running', 'the running scan');
      first.child.kill('SIGKILL');
      await new Promise((r) => first.child.once('exit', r));

      next = startAgain(first, {}, 0);
      await until(() => ADDRESS.test(next.output()), 'the next start');
      const [, port, token] = next.output().match(ADDRESS);
      const origin = `http://127.0.0.1:${port}`;
      const { page, context } = await openPage(browser, origin);
      try {
        await page.goto(`${origin}/#token=${token}`);
        await waitForShell(page);
        await page.click('.sidebar .nav-item[data-page="history"]');
        const row = page.locator('.history-row[data-status="failed"]');
        await row.waitFor();
        assert.equal(await row.locator('.history-summary').textContent(), 'Tavro stopped before this scan finished.');
        await screenshot(page, 'history-abandoned-scan');
      } finally {
        await context.close();
      }
    } finally {
      next?.child.kill('SIGTERM');
      await next?.ended;
      await rm(hold, { force: true });
      await first.stop();
    }
  });

  for (const [lang, theme, title] of [
    ['en', 'dark', 'Tavro started with a fresh database'],
    ['ja', 'light', 'Tavro は新しいデータベースで起動しました'],
  ]) {
    test(`a damaged database is moved aside and the page says so once (${lang}, ${theme})`, async () => {
      const backend = await startBackend({
        prepareHome: async (dirs) => {
          await mkdir(join(dirs.data, 'data'), { recursive: true });
          await writeFile(join(dirs.data, 'data', 'dovrakel.db'), 'x'.repeat(8192));
          return {};
        },
      });
      try {
        await backend.call('save_settings', { language: lang, theme });
        const { page, context } = await openPage(browser, backend.origin, { colorScheme: theme });
        try {
          await page.goto(backend.url);
          await waitForShell(page);
          await page.waitForSelector('#startup-notice');
          const text = await page.textContent('#startup-notice');
          assert.ok(text.includes(title), text);
          assert.match(text, /dovrakel\.db\.damaged-\d{8}-\d{6}/);
          await screenshot(page, `startup-notice-${lang}-${theme}`);
          // Handed out once: nothing is left for a later page.
          assert.equal(await backend.call('take_startup_notice'), null);
          await page.click('#startup-notice [data-action="close-notice"]');
          assert.equal(await page.locator('#startup-notice').count(), 0);
        } finally {
          await context.close();
        }
      } finally {
        await backend.stop();
      }
    });
  }
});
