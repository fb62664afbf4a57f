// The HUD's natively drawn window under Xvfb, fed scripted get_stats answers (a file the test
// rewrites; TAVRO_TEST_HUD_STATS): what it draws, what it repaints when nothing changes, and
// that it polls only while it is on screen.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { makeUserDirs, pointer, screenshot, startTavro, startXvfb, tellInstance, waitForMapState, windowGeometry } from './support/desktop.mjs';

const run = promisify(execFile);
const ARTIFACTS = join(import.meta.dirname, 'artifacts');
const CASES = JSON.parse(await readFile(join(import.meta.dirname, '..', 'fixtures', 'hud_view_cases.json'), 'utf8'));
// The window sits 16 px from the top and right edges of the 1600 px wide screen.
const ORIGIN = { x: 1600 - 400 - 16, y: 16 };
// The rectangles that may repaint while nothing changes: the clock, and the status dot.
const CLOCK = { x: 326, y: 11, w: 71, h: 23 };
const DOT = { x: 160, y: 17, w: 10, h: 10 };

let x;
before(async () => {
  x = await startXvfb();
  await mkdir(ARTIFACTS, { recursive: true });
});
after(async () => x?.stop());

// The answer to a test hook request: the JSON after `prefix` on the next line that has it.
async function ask(tavro, dirs, request, prefix) {
  const seen = tavro.stdout().split(prefix).length;
  await tellInstance(dirs, request);
  const deadline = Date.now() + 10_000;
  while (tavro.stdout().split(prefix).length === seen) {
    if (Date.now() > deadline) throw new Error(`no answer to ${request}`);
    await new Promise((r) => setTimeout(r, 20));
  }
  const line = tavro.stdout().split(prefix).at(-1).split('\n')[0];
  return JSON.parse(line);
}

async function waitForDrawn(tavro, dirs, check) {
  const deadline = Date.now() + 10_000;
  for (;;) {
    const drawn = await ask(tavro, dirs, 'hud-drawn', 'test-hook: hud drawn ');
    if (check(drawn)) return drawn;
    if (Date.now() > deadline) throw new Error(`the HUD did not draw what was expected: ${JSON.stringify(drawn)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Waits until the frame timer runs at `frameMs` (0: stopped), then counts one second's repaints.
async function quietSecond(tavro, dirs, frameMs) {
  const deadline = Date.now() + 10_000;
  while ((await ask(tavro, dirs, 'hud-repaints', 'test-hook: hud repaints ')).frame_ms !== frameMs) {
    if (Date.now() > deadline) throw new Error(`the frame timer never settled at ${frameMs} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
  await ask(tavro, dirs, 'hud-repaints', 'test-hook: hud repaints '); // counting starts here
  await new Promise((r) => setTimeout(r, 1100));
  return ask(tavro, dirs, 'hud-repaints', 'test-hook: hud repaints ');
}

const inside = (r, area) => r[0] >= area.x && r[1] >= area.y && r[0] + r[2] <= area.x + area.w && r[1] + r[3] <= area.y + area.h;

async function pixel(file, px, py) {
  const { stdout } = await run('convert', [file, '-format', `%[pixel:p{${ORIGIN.x + px},${ORIGIN.y + py}]}]`, 'info:']);
  return stdout.match(/\d+/g).slice(0, 3).map(Number);
}
const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 24);
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

async function startWithHud(stats) {
  const dirs = await makeUserDirs();
  const file = join(dirs.root, 'stats.json');
  await writeFile(file, JSON.stringify(stats));
  const tavro = startTavro({ dirs, display: x.display, extraEnv: { TAVRO_TEST_HUD_STATS: file } });
  await tavro.waitFor('test-hook: main page ready');
  await tavro.waitFor('test-hook: hud hidden at start');
  await tellInstance(dirs, 'toggle-hud');
  await waitForMapState(x.display, 'Tavro Monitor', 'IsViewable');
  return { dirs, tavro, file };
}

describe('the native HUD window', () => {
  test('draws the figures of the scripted stats as the shared table of cases says', async () => {
    const figures = CASES.cases.find((c) => c.name === 'figures in their formats');
    const { dirs, tavro, file } = await startWithHud(CASES.base);
    try {
      const want = figures.expect;
      const drawn = await waitForDrawn(tavro, dirs, (d) => Array.isArray(d.procs));
      for (const key of ['pill', 'cpu', 'ghz', 'peak', 'uptime', 'memory', 'memory_pct', 'disk', 'disk_pct', 'up', 'up_unit', 'down', 'down_unit'])
        assert.equal(drawn[key], want[key], key);
      assert.deepEqual(drawn.procs, want.procs.map(([name, cpu, mem]) => [name, cpu, mem]));
      assert.match(drawn.clock, /^\d\d:\d\d:\d\d$/);
      await new Promise((r) => setTimeout(r, 900)); // the bars have grown
      const shot = join(ARTIFACTS, 'hud-native.png');
      await screenshot(x.display, shot);
      // The ring's arc starts at twelve o'clock in the CPU colour; the memory bar is filled to 40%.
      assert.ok(near(await pixel(shot, 61, 80), hex(want.cpu_colour)), 'the arc at twelve o\'clock');
      assert.ok(near(await pixel(shot, 23 + 354 * 0.3, 211), hex(want.memory_colour)), 'the memory bar at 30%');
      assert.ok(near(await pixel(shot, 23 + 354 * 0.5, 211), hex('#141C28')), 'the memory track at 50%');
      // The parts that never change are there too: the header, a card, the page between cards.
      assert.ok(near(await pixel(shot, 300, 36), hex('#0A0D13')), 'the header');
      assert.ok(near(await pixel(shot, 150, 320), hex('#0E1219')), 'the upload card');
      assert.ok(near(await pixel(shot, 200, 171), hex('#07090D')), 'the page between the cards');

      await writeFile(file, JSON.stringify({ ...CASES.base, cpu: 95, ram_pct: 85 }));
      await waitForDrawn(tavro, dirs, (d) => d.cpu === '95' && d.pill === 'Critical' && d.memory_pct === '85%');
      await new Promise((r) => setTimeout(r, 900)); // the ring and the bar have moved
      await screenshot(x.display, shot);
      assert.ok(near(await pixel(shot, 91, 110), hex('#F06B6B')), 'the arc passes three o\'clock in red');
      assert.ok(near(await pixel(shot, 23 + 354 * 0.8, 211), hex('#F5A524')), 'the memory bar in amber at 80%');
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });

  test('repaints only the clock and the pulsing dot while nothing changes; no frame timer when nothing moves', async () => {
    const quiet = { ...CASES.base, cpu: 0, top_procs: [{ name: 'idle', cpu: 1, mem_mb: 5 }] };
    const { dirs, tavro, file } = await startWithHud(quiet);
    try {
      await waitForDrawn(tavro, dirs, (d) => Array.isArray(d.procs));
      // Healthy: the dot pulses on a slow frame timer.
      const healthy = await quietSecond(tavro, dirs, 125);
      assert.ok(healthy.rects.every((r) => inside(r, CLOCK) || inside(r, DOT)), JSON.stringify(healthy.rects));
      assert.ok(healthy.rects.some((r) => inside(r, CLOCK)), 'the clock ticked');
      assert.ok(healthy.rects.filter((r) => inside(r, DOT)).length >= 5, 'the dot pulsed');

      // Critical: the dot stands still, and once the ring has moved no frame timer runs.
      await writeFile(file, JSON.stringify({ ...quiet, disk_pct: 96 }));
      await waitForDrawn(tavro, dirs, (d) => d.pill === 'Critical');
      const critical = await quietSecond(tavro, dirs, 0);
      assert.ok(critical.rects.length >= 1 && critical.rects.every((r) => inside(r, CLOCK)), JSON.stringify(critical.rects));
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });

  test('polls only while on screen, and shows again where it was', async () => {
    const { dirs, tavro } = await startWithHud(CASES.base);
    const polls = async () => (await ask(tavro, dirs, 'hud-polls', 'test-hook: hud polls ')) ?? 0;
    try {
      await waitForDrawn(tavro, dirs, (d) => Array.isArray(d.procs));
      const first = await polls();
      await new Promise((r) => setTimeout(r, 2200));
      const running = (await polls()) - first;
      assert.ok(running >= 1 && running <= 3, `about one poll a second: ${running} in 2.2 s`);

      await tellInstance(dirs, 'toggle-hud');
      await waitForMapState(x.display, 'Tavro Monitor', 'IsUnMapped');
      const hidden = await polls();
      await new Promise((r) => setTimeout(r, 2200));
      assert.equal(await polls(), hidden, 'no poll while hidden');

      await tellInstance(dirs, 'toggle-hud');
      await waitForMapState(x.display, 'Tavro Monitor', 'IsViewable');
      const deadline = Date.now() + 5000;
      while ((await polls()) === hidden) {
        if (Date.now() > deadline) throw new Error('polling did not resume');
        await new Promise((r) => setTimeout(r, 100));
      }
      const { stdout } = await run('xwininfo', ['-display', x.display, '-name', 'Tavro Monitor']);
      assert.equal(Number(stdout.match(/Absolute upper-left X:\s+(\d+)/)[1]), ORIGIN.x);
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });

  test('dragging the header moves the window; a press below the header does not', async () => {
    const { dirs, tavro } = await startWithHud(CASES.base);
    const where = async () => {
      const g = await windowGeometry(x.display, 'Tavro Monitor');
      return { x: g.x, y: g.y };
    };
    const settle = async (want, what) => {
      const deadline = Date.now() + 10_000;
      let got = await where();
      while (got.x !== want.x || got.y !== want.y) {
        if (Date.now() > deadline) throw new Error(`${what}: the window is at ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
        await new Promise((r) => setTimeout(r, 100));
        got = await where();
      }
    };
    const drag = async (from, by) => {
      await pointer(x.display, 'mousemove', String(from.x), String(from.y), 'mousedown', '1');
      // In steps, each one an event the drag follows.
      for (let i = 1; i <= 5; i += 1) {
        await pointer(x.display, 'mousemove', String(from.x + (by.x * i) / 5), String(from.y + (by.y * i) / 5));
      }
      await pointer(x.display, 'mouseup', '1');
    };
    try {
      await waitForDrawn(tavro, dirs, (d) => Array.isArray(d.procs));
      await settle(ORIGIN, 'at start');
      // The title, left of the clock.
      await drag({ x: ORIGIN.x + 100, y: ORIGIN.y + 20 }, { x: -400, y: 150 });
      const moved = { x: ORIGIN.x - 400, y: ORIGIN.y + 150 };
      await settle(moved, 'after the header drag');
      // The processor card is not a handle.
      await drag({ x: moved.x + 200, y: moved.y + 120 }, { x: 200, y: 100 });
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(await where(), moved);
    } finally {
      await tavro.stop();
      await dirs.remove();
    }
  });
});
