// The desktop program under Xvfb: the page's bridge round trip, single instance, close-to-tray
// and quit, the missing tray host and a missing page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { access, mkdir, readdir, readFile } from 'node:fs/promises';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { makeUserDirs, screenshot, startTavro, startXvfb, tellInstance, waitForMapState } from './support/desktop.mjs';

const ARTIFACTS = join(import.meta.dirname, 'artifacts');
const run = promisify(execFile);
let x;

before(async () => {
  x = await startXvfb();
  await mkdir(ARTIFACTS, { recursive: true });
});
after(async () => x?.stop());

// Stores settings the way the page does, through a browser-mode start on the same folders.
async function storeSettings(dirs, settings) {
  const tavro = startTavro({ dirs, display: x.display, args: ['--browser=0'] });
  await tavro.waitFor('#token=');
  const [, port, token] = tavro.stdout().match(/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+)/);
  const res = await fetch(`http://127.0.0.1:${port}/api/call`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': token },
    body: JSON.stringify({ method: 'save_settings', args: [settings] }),
  });
  assert.deepEqual(await res.json(), { ok: true, value: { ok: true } });
  await tavro.stop();
}

describe('desktop', () => {
  test('starts with its page bridged, hides to the tray and comes back on a second start', async () => {
    const dirs = await makeUserDirs();
    const first = startTavro({ dirs, display: x.display });
    try {
      await first.waitFor('test-hook: main page ready');
      // The page asked for the settings on load and the answer ran in the page.
      await first.waitFor('test-hook: reply get_settings delivered');
      assert.match(first.stdout(), /^Tray unavailable: .+$/m);
      // The drawn icon: the icon file in the data folder and the theme's images for the windows.
      await first.waitFor('test-hook: icon set');
      await access(join(dirs.data, 'app_icon.ico'));
      await access(join(dirs.home, '.local/share/icons/hicolor/64x64/apps/tavro.png'));
      await waitForMapState(x.display, 'Tavro', 'IsViewable');
      await new Promise((r) => setTimeout(r, 500));
      await screenshot(x.display, join(ARTIFACTS, 'desktop-main.png'));

      // Xvfb has no tray host: closing hides the main window and leaves the launcher as the
      // way back.
      await tellInstance(dirs, 'close');
      await first.waitFor('test-hook: main window hidden, the launcher stays');
      await waitForMapState(x.display, 'Tavro', 'IsUnMapped');
      await waitForMapState(x.display, 'Tavro Launcher', 'IsViewable');
      assert.equal(first.child.exitCode, null, 'closing with tray_on_close "true" keeps Tavro running');

      const second = startTavro({ dirs, display: x.display });
      const { code } = await second.exited;
      assert.equal(code, 0);
      assert.doesNotMatch(second.stdout(), /main page ready|Tray unavailable/, 'the second start opens no window');
      await first.waitFor('test-hook: shown by a later start');
      await waitForMapState(x.display, 'Tavro', 'IsViewable');
    } finally {
      await first.stop();
      await dirs.remove();
    }
  });

  for (const value of ['false', 'TRUE']) {
    test(`closing with tray_on_close "${value}" ends Tavro`, async () => {
      const dirs = await makeUserDirs();
      await storeSettings(dirs, { tray_on_close: value });
      const tavro = startTavro({ dirs, display: x.display });
      try {
        await tavro.waitFor('test-hook: main page ready');
        await tellInstance(dirs, 'close');
        const deadline = setTimeout(() => tavro.child.kill('SIGKILL'), 10_000);
        const { code, signal } = await tavro.exited;
        clearTimeout(deadline);
        assert.equal(signal, null, 'Tavro ended by itself, promptly, although the hidden HUD window exists');
        assert.equal(code, 0);
      } finally {
        await tavro.stop();
        await dirs.remove();
      }
    });
  }

  test('on a desktop whose locale writes numbers with a decimal comma, the report keeps the point', async (t) => {
    const dirs = await makeUserDirs();
    const locales = join(dirs.root, 'locales');
    await mkdir(locales);
    try {
      await run('localedef', ['-i', 'de_DE', '-f', 'UTF-8', join(locales, 'de_DE.UTF-8')]);
    } catch (e) {
      // localedef may warn and still write the locale; only a missing locale skips the test.
      try {
        await access(join(locales, 'de_DE.UTF-8'));
      } catch {
        t.skip(`no de_DE locale could be made here: ${e.message}`);
        await dirs.remove();
        return;
      }
    }
    await storeSettings(dirs, { scan_on_startup: 'true' });
    const german = { LANG: 'de_DE.UTF-8', LC_ALL: 'de_DE.UTF-8', LOCPATH: locales };
    const tavro = startTavro({ dirs, display: x.display, extraEnv: german });
    try {
      await tavro.waitFor('test-hook: main page ready');
      const reports = join(dirs.data, 'reports');
      let report = null;
      for (const deadline = Date.now() + 120_000; !report && Date.now() < deadline; ) {
        const names = (await readdir(reports).catch(() => [])).filter((n) => /^report-.*\.html$/.test(n));
        if (names.length) report = await readFile(join(reports, names[0]), 'utf8');
        else await new Promise((r) => setTimeout(r, 200));
      }
      assert.ok(report, 'the scan at start-up wrote its report');
      assert.match(report, /% of \d+\.\d GB/, 'the disk tile says its size with a decimal point');
      assert.doesNotMatch(report, /\d,\d (GB|MB)/, 'no figure is written with a decimal comma');
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });

  test('without a display Tavro says so and serves browser mode instead', async () => {
    const dirs = await makeUserDirs();
    const tavro = startTavro({ dirs, display: null });
    try {
      await tavro.waitFor('#token=');
      assert.match(tavro.stdout(), /^No display available \(.+\): serving Tavro in browser mode instead\.$/m);
      assert.match(tavro.stdout(), /Open http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{32,}/);
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });

  test('a missing page ends start-up with an entry in the error log and no window', async () => {
    const dirs = await makeUserDirs();
    const tavro = startTavro({ dirs, display: x.display, extraEnv: { TAVRO_PAGE_DIR: join(dirs.root, 'no-pages') } });
    try {
      const { code } = await tavro.exited;
      assert.equal(code, 1);
      const log = await readFile(join(dirs.data, 'logs', 'error.log'), 'utf8');
      assert.match(log, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ERROR tavro: Unhandled: .*index\.html/m);
      assert.doesNotMatch(tavro.stdout(), /main page ready/);
    } finally {
      await dirs.remove();
    }
  });
});
