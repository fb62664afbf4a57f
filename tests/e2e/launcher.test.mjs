// The floating launcher under Xvfb: where it opens, above the main window, its tiles, the
// transparent parts that let clicks through, dragging and the remembered position.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  makeUserDirs, pixelAt, pointer, screenshot, startTavro, startXvfb, tellInstance, waitForMapState, windowGeometry,
} from './support/desktop.mjs';

const ARTIFACTS = join(import.meta.dirname, 'artifacts');
const SCREEN = { width: 1600, height: 1000 };
let x;

before(async () => {
  x = await startXvfb();
  await mkdir(ARTIFACTS, { recursive: true });
});
after(async () => x?.stop());

// Runs bridge calls the way the page does, through a browser-mode start on the same folders;
// answers the first-run question first.
async function callsThroughBrowserMode(dirs, calls = []) {
  const tavro = startTavro({ dirs, display: x.display, args: ['--browser=0'] });
  await tavro.waitFor('#token=');
  const [, port, token] = tavro.stdout().match(/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+)/);
  const call = async (method, ...args) => {
    const res = await fetch(`http://127.0.0.1:${port}/api/call`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': token },
      body: JSON.stringify({ method, args }),
    });
    return (await res.json()).value;
  };
  await call('apply_first_run_mode', 'work');
  const answers = [];
  for (const [method, ...args] of calls) answers.push(await call(method, ...args));
  await tavro.stop();
  return answers;
}


async function until(check, what, ms = 10_000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A press on the spot of the one before, sooner than the double-click time (400 ms by default),
// is a double click, whose second press the launcher ignores. The wait starts once the earlier
// click has shown its effect on screen, so the server has had it by then.
const pastDoubleClick = () => new Promise((r) => setTimeout(r, 600));

const close = (a, b, tolerance = 40) => a && a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
const SCAN_ACCENT = [251, 160, 36];
const TEAL = [45, 220, 200];

async function launcherAt(display) {
  return until(async () => {
    const g = await windowGeometry(display, 'Tavro Launcher');
    return g && (await waitForMapState(display, 'Tavro Launcher', 'IsViewable')) && g;
  }, 'the launcher window');
}

describe('launcher', () => {
  test('opens near the bottom-right, fans out, runs a tile, lets clicks through and remembers a drag', async () => {
    const dirs = await makeUserDirs();
    await callsThroughBrowserMode(dirs);
    let tavro = startTavro({ dirs, display: x.display });
    try {
      await tavro.waitFor('test-hook: launcher started');
      await tavro.waitFor('test-hook: main page ready');
      let g = await launcherAt(x.display);
      assert.deepEqual([g.x, g.y, g.width, g.height], [SCREEN.width - 224, SCREEN.height - 280, 200, 200]);
      const cx = g.x + 100;
      const cy = g.y + 100;
      // The folded disc's mark is drawn; the corner of the window is transparent.
      assert.ok(close(await pixelAt(x.display, cx - 27, cy), TEAL, 60), 'the gauge arc of the folded disc');
      await screenshot(x.display, join(ARTIFACTS, 'launcher-folded.png'));

      // A click on the centre fans the wheel out; the Scan tile (30 degrees) then runs its callback.
      await pointer(x.display, 'mousemove', String(cx), String(cy), 'click', '1');
      const sx = Math.round(cx + 64 * Math.cos(Math.PI / 6));
      const sy = Math.round(cy + 64 * Math.sin(Math.PI / 6));
      await until(async () => close(await pixelAt(x.display, sx + 12, sy), SCAN_ACCENT), 'the open wheel');
      await screenshot(x.display, join(ARTIFACTS, 'launcher-open.png'));
      await pointer(x.display, 'mousemove', String(sx), String(sy), 'click', '1');
      await tavro.waitFor('test-hook: launcher: scan');
      // Choosing a tile folds the wheel again.
      await until(async () => !close(await pixelAt(x.display, sx + 12, sy), SCAN_ACCENT), 'the folded wheel');

      // A press on a transparent pixel of the launcher's window goes to the window below; the
      // press on the disc that follows is the launcher's (events keep their order).
      await pointer(x.display, 'mousemove', String(g.x + 5), String(g.y + 5), 'click', '1');
      await pointer(x.display, 'mousemove', String(cx), String(cy), 'click', '1');
      await tavro.waitFor('test-hook: launcher press 100,100');
      assert.doesNotMatch(tavro.stdout(), /launcher press 5,5/, 'a transparent corner takes no press');
      await until(async () => close(await pixelAt(x.display, sx + 12, sy), SCAN_ACCENT), 'the wheel open again');
      await pastDoubleClick();
      await pointer(x.display, 'mousemove', String(cx), String(cy), 'click', '1');
      await until(async () => !close(await pixelAt(x.display, sx + 12, sy), SCAN_ACCENT), 'the wheel folded again');
      await pastDoubleClick();

      // Dragging the centre moves the window; the new place is remembered.
      await pointer(x.display, 'mousemove', String(cx), String(cy), 'mousedown', '1');
      for (let i = 1; i <= 10; ++i) await pointer(x.display, 'mousemove', String(cx - 30 * i), String(cy - 20 * i));
      await pointer(x.display, 'mouseup', '1');
      await tavro.waitFor('test-hook: launcher saved position');
      const [, sx2, sy2] = tavro.stdout().match(/launcher saved position (-?\d+),(-?\d+)/).map(Number);
      assert.ok(sx2 < cx - 100 - 200 && sy2 < cy - 100 - 100, `dragged to ${sx2},${sy2}`);
      // The window is where the saved place says (the X server may still be moving it).
      g = await until(async () => {
        const now = await windowGeometry(x.display, 'Tavro Launcher');
        return now && now.x === sx2 && now.y === sy2 && now;
      }, `the window at the saved place ${sx2},${sy2}`);
      await tavro.stop();

      tavro = startTavro({ dirs, display: x.display });
      await tavro.waitFor('test-hook: launcher started');
      const again = await launcherAt(x.display);
      assert.ok(Math.abs(again.x - g.x) <= 2 && Math.abs(again.y - g.y) <= 2, `reopened at ${again.x},${again.y}, left at ${g.x},${g.y}`);
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });

  test('the second press of a double click on the centre is ignored, so the wheel opens once', async () => {
    const dirs = await makeUserDirs();
    // A long double-click time, so the two presses are one double click however loaded the machine.
    await mkdir(join(dirs.home, '.config', 'gtk-3.0'), { recursive: true });
    await writeFile(join(dirs.home, '.config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-double-click-time=10000\n');
    await callsThroughBrowserMode(dirs);
    const tavro = startTavro({ dirs, display: x.display });
    try {
      await tavro.waitFor('test-hook: launcher started');
      await tavro.waitFor('test-hook: main page ready');
      const g = await launcherAt(x.display);
      const cx = g.x + 100;
      const cy = g.y + 100;
      await pointer(x.display, 'mousemove', String(cx), String(cy), 'click', '--repeat', '2', '--delay', '50', '1');
      await until(() => (tavro.stdout().match(/launcher press 100,100/g) ?? []).length === 2, 'both presses');
      const sx = Math.round(cx + 64 * Math.cos(Math.PI / 6));
      const sy = Math.round(cy + 64 * Math.sin(Math.PI / 6));
      await until(async () => close(await pixelAt(x.display, sx + 12, sy), SCAN_ACCENT), 'the open wheel');
      assert.doesNotMatch(tavro.stdout(), /launcher saved position/, 'a double click moves nothing');
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });

  test('a reset place is used by the next start, and a disabled launcher makes no window', async () => {
    const dirs = await makeUserDirs();
    let tavro;
    try {
      assert.deepEqual(await callsThroughBrowserMode(dirs, [['reset_launcher_position'], ['get_launcher_enabled']]), [true, true]);
      tavro = startTavro({ dirs, display: x.display });
      await tavro.waitFor('test-hook: launcher started');
      await tavro.waitFor('test-hook: main page painted');
      const g = await launcherAt(x.display);
      assert.deepEqual([g.x, g.y], [50, 50]);
      // It lies over the main window (at 0, 0), and its disc is what shows there.
      const main = await windowGeometry(x.display, 'Tavro');
      assert.ok(main.x <= 50 && main.y <= 50 && main.x + main.width >= 250 && main.y + main.height >= 250);
      await until(async () => close(await pixelAt(x.display, 150 - 27, 150), TEAL, 60), 'the launcher above the main window');
      await screenshot(x.display, join(ARTIFACTS, 'launcher-over-window.png'));
      await tavro.stop();

      assert.deepEqual(
        await callsThroughBrowserMode(dirs, [['set_launcher_enabled', false], ['get_launcher_enabled'], ['toggle_launcher_visibility']]),
        [true, false, 'disabled'],
      );
      tavro = startTavro({ dirs, display: x.display });
      await tavro.waitFor('test-hook: launcher not started');
      await tavro.waitFor('test-hook: main page ready');
      assert.equal(await windowGeometry(x.display, 'Tavro Launcher'), null);
    } finally {
      await tavro?.stop();
      await dirs.remove();
    }
  });
});
