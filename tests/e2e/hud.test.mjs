import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage, screenshot } from './support/browser.mjs';
import { useBackendAndBrowser } from './support/page.mjs';

// The HUD page served by the real backend, with its bridge answered by scripted stats, so
// that colours, texts, formats and timers can be checked figure by figure.

const TEAL = 'rgb(0, 212, 170)';
const AMBER = 'rgb(245, 165, 36)';
const RED = 'rgb(240, 107, 107)';

const BASE = {
  cpu: 12.3,
  ghz: 2.5,
  ram_pct: 40,
  ram_used_gb: 6.4,
  ram_total_gb: 16,
  disk_pct: 50,
  disk_used_gb: 120.5,
  disk_total_gb: 241,
  net_up_kbs: 12.4,
  net_dn_kbs: 1024,
  uptime_s: 3 * 86400 + 4 * 3600 + 5 * 60 + 7,
  top_procs: [
    { name: 'chromium', cpu: 71.2, mem_mb: 1536 },
    { name: 'a-process-with-a-name-cut-at-22', cpu: 40, mem_mb: 512.4 },
    { name: 'bash', cpu: 39.9, mem_mb: 3.2 },
  ],
};

// Answers the HUD's calls from a script: `stats` is what the next get_stats returns, `hold`
// (a promise) delays the answers until it settles.
async function scriptHud(page) {
  const script = { stats: BASE, hold: null, calls: [], answered: 0, answeredNew: 0 };
  await page.route('**/api/hud/call', async (route) => {
    const request = route.request();
    const { method } = request.postDataJSON();
    script.calls.push({ method, token: request.headers()['x-tavro-token'], at: Date.now() });
    if (script.hold) await script.hold;
    const value = method === 'get_stats' ? script.stats : null;
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
    if (method === 'get_stats' && !('error' in value)) {
      script.answered += 1;
      // An answer taken before the figures changed carries the old ones.
      if (value === script.stats) script.answeredNew += 1;
    }
  });
  script.count = (method) => script.calls.filter((c) => c.method === method).length;
  return script;
}

async function openHud(env, { hold = false } = {}) {
  const opened = await openPage(env.browser, env.backend.origin, { viewport: { width: 400, height: 530 } });
  const script = await scriptHud(opened.page);
  let release = () => {};
  if (hold) script.hold = new Promise((resolve) => (release = resolve));
  await opened.page.goto(`${env.backend.origin}/hud#token=${env.backend.token}`);
  return { ...opened, script, release };
}

const refreshed = (page) => page.evaluate(() => Number(document.body.dataset.refreshed ?? '0'));

// Sets the stats of the next polls and waits until the page has painted them: the page
// paints every valid answer once and in order, so it is there once the page has painted as
// many answers as were given up to the first answer with the new stats.
async function show(page, script, stats) {
  const next = { ...BASE, ...stats };
  const wanted = shownFigures(next);
  // New figures that read as the old ones (74.9 and 75 both show "75") cannot be told apart by
  // their texts: then the paint after the first one with the new figures is waited for too.
  const sameTexts = await page.evaluate((w) => w.every(([id, t]) => document.getElementById(id)?.textContent === t), wanted);
  script.stats = next;
  script.answeredNew = 0;
  const limit = Date.now() + 5000;
  while (script.answeredNew === 0) {
    if (Date.now() > limit) throw new Error('the page asked for no stats');
    await new Promise((r) => setTimeout(r, 20));
  }
  const target = script.answered - script.answeredNew + 1 + (sameTexts ? 1 : 0);
  await page.waitForFunction((n) => Number(document.body.dataset.refreshed ?? '0') >= n, target, { timeout: 5000 });
  // The count of answers and of paints can part by one (a poll that failed, an answer already on
  // its way when the figures changed): the paint of the new figures is the one showing their CPU.
  await page.waitForFunction((w) => w.every(([id, t]) => document.getElementById(id)?.textContent === t), wanted, {
    timeout: 5000,
  });
}

// The texts of the figures that `stats` shows, as [element id, text].
function shownFigures(stats) {
  return [
    ['cpu-value', stats.cpu, ''],
    ['ram-pct', stats.ram_pct, '%'],
    ['disk-pct', stats.disk_pct, '%'],
  ]
    .filter(([, v]) => typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= 100)
    .map(([id, v, unit]) => [id, `${Math.round(v)}${unit}`]);
}

const text = (page, sel) => page.textContent(sel);

// After the ring and the bars have moved to their values.
async function picture(page, name) {
  await page.waitForTimeout(800);
  return screenshot(page, name);
}
const colour = (page, sel, prop = 'color') => page.$eval(sel, (n, p) => getComputedStyle(n)[p], prop);

// The dot's opacity sampled every 100 ms over `ms`; the page pulses it from script, with no
// CSS animation (which would keep a software-painted window repainting at 60 fps).
async function dotOpacities(page, ms = 2100) {
  return page.evaluate(async (span) => {
    const dot = document.querySelector('#hud-pill .hud-dot');
    const seen = [];
    for (let t = 0; t < span; t += 100) {
      if (getComputedStyle(dot).animationName !== 'none') throw new Error('a CSS animation runs on the dot');
      seen.push(Number(getComputedStyle(dot).opacity));
      await new Promise((r) => setTimeout(r, 100));
    }
    return seen;
  }, ms);
}

describe('the HUD page', () => {
  const env = useBackendAndBrowser({ before, after });

  test('before the first stats it waits, then shows the figures in their formats', async () => {
    const { page, context, problems, script, release } = await openHud(env, { hold: true });
    try {
      await page.waitForFunction(() => document.querySelector('#hud-clock')?.textContent !== '--:--:--');
      assert.match(await text(page, '#hud-clock'), /^\d\d:\d\d:\d\d$/);
      assert.equal(await text(page, '#proc-list'), 'Loading…');
      assert.equal(await text(page, '#hud-pill-text'), 'System healthy');
      assert.equal(await text(page, '#cpu-clock'), '—');
      assert.ok(script.count('get_stats') >= 1, 'the page asked for stats at once');
      assert.equal(script.calls[0].token, env.backend.token, 'calls carry the token of the address');
      assert.equal(new URL(page.url()).hash, '', 'the token is taken out of the address');

      // The first poll of a real HUD lists no busy process.
      script.stats = { ...BASE, top_procs: [] };
      script.hold = null;
      release();
      await page.waitForFunction(() => Number(document.body.dataset.refreshed ?? '0') > 0);
      assert.equal(await text(page, '#proc-list'), 'No data yet…');

      await show(page, script, {});
      assert.equal(await text(page, '#cpu-value'), '12');
      assert.equal(await text(page, '#cpu-clock'), '2.50 GHz');
      assert.equal(await text(page, '#cpu-uptime'), '3d 4h 05m');
      assert.equal(await text(page, '#ram-text'), '6.4 / 16 GB');
      assert.equal(await text(page, '#disk-text'), '120.5 / 241 GB');
      assert.equal(await text(page, '#ram-pct'), '40%');
      assert.deepEqual([await text(page, '#net-down'), await text(page, '#net-down-unit')], ['1.0', 'MB/s']);
      assert.deepEqual([await text(page, '#net-up'), await text(page, '#net-up-unit')], ['12', 'KB/s']);
      const rows = await page.$$eval('#proc-list .proc-row', (lis) =>
        lis.map((li) => [li.querySelector('.proc-name').textContent, li.querySelector('.proc-name').title, li.querySelector('.proc-cpu').textContent, li.querySelector('.proc-mem').textContent]),
      );
      assert.deepEqual(rows, [
        ['chromium', 'chromium', '71%', '1.5 GB'],
        ['a-process-with-a-name-cut-at-22', 'a-process-with-a-name-cut-at-22', '40%', '512 MB'],
        ['bash', 'bash', '40%', '3 MB'],
      ]);
      // A long name is cut with an ellipsis rather than pushing the figures out.
      assert.equal(await page.$eval('#proc-list .proc-row:nth-child(2) .proc-name', (n) => n.scrollWidth > n.clientWidth), true);
      // The busiest process fills its bar; the others are measured against it.
      await page.waitForFunction(() => document.querySelector('#proc-list .proc-row:nth-child(2) .proc-fill')?.style.width !== '');
      const widths = await page.$$eval('#proc-list .proc-fill', (n) => n.map((x) => parseFloat(x.style.width)));
      assert.equal(widths[0], 100);
      assert.ok(Math.abs(widths[1] - (40 / 71.2) * 100) < 0.01, `bar ${widths[1]}`);
      // Process levels: 70 and above red, 40 and above amber, below teal.
      assert.deepEqual(
        await page.$$eval('#proc-list .proc-row', (lis) => lis.map((li) => li.dataset.colour)),
        ['#F06B6B', '#F5A524', '#00D4AA'],
      );

      // The busiest change places, and then their number: every row shows its new process.
      const procRows = () =>
        page.$$eval('#proc-list li', (lis) =>
          lis.map((li) => (li.classList.contains('proc-row') ? [li.querySelector('.proc-name').textContent, li.querySelector('.proc-name').title, li.querySelector('.proc-cpu').textContent, li.dataset.colour] : [li.textContent])),
        );
      await show(page, script, { top_procs: [{ name: 'bash', cpu: 75, mem_mb: 3 }, { name: 'node', cpu: 20, mem_mb: 90 }] });
      assert.deepEqual(await procRows(), [['bash', 'bash', '75%', '#F06B6B'], ['node', 'node', '20%', '#00D4AA']]);
      await show(page, script, { top_procs: [] });
      assert.deepEqual(await procRows(), [['No data yet…']]);
      await show(page, script, { top_procs: [{ name: 'gcc', cpu: 50, mem_mb: 1 }, { name: 'ld', cpu: 1, mem_mb: 1 }, { name: 'make', cpu: 0.4, mem_mb: 1 }] });
      assert.deepEqual(await procRows(), [['gcc', 'gcc', '50%', '#F5A524'], ['ld', 'ld', '1%', '#00D4AA'], ['make', 'make', '0%', '#00D4AA']]);

      // Edge formats.
      await show(page, script, { net_up_kbs: 1023.6, net_dn_kbs: 0, uptime_s: 59, ghz: null, ram_used_gb: undefined });
      assert.deepEqual([await text(page, '#net-up'), await text(page, '#net-up-unit')], ['1024', 'KB/s']);
      assert.deepEqual([await text(page, '#net-down'), await text(page, '#net-down-unit')], ['0', 'KB/s']);
      assert.equal(await text(page, '#cpu-uptime'), '0h 00m');
      assert.equal(await text(page, '#cpu-clock'), '—');
      assert.equal(await text(page, '#ram-text'), '— / 16 GB');
      await show(page, script, { uptime_s: 0, ghz: 0, top_procs: [{ name: 'big', cpu: 5, mem_mb: 1024 }] });
      assert.equal(await text(page, '#cpu-uptime'), '—');
      assert.equal(await text(page, '#cpu-clock'), '—');
      assert.equal(await text(page, '#proc-list .proc-mem'), '1.0 GB');

      // A failing call or an error record leaves the figures as they were.
      const shown = await text(page, '#cpu-value');
      script.stats = { error: 'boom' };
      const count = script.count('get_stats');
      await page.waitForTimeout(2200);
      assert.ok(script.count('get_stats') > count);
      assert.equal(await text(page, '#cpu-value'), shown);

      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  test('level colours, the status pill, the ring and the sparkline follow the figures', async () => {
    const { page, context, problems, script } = await openHud(env);
    try {
      await show(page, script, { cpu: 74.9 });
      assert.equal(await colour(page, '#cpu-value'), TEAL);
      assert.equal(await colour(page, '#cpu-arc', 'stroke'), TEAL);
      assert.equal(await text(page, '#hud-pill-text'), 'Healthy');
      assert.equal(await colour(page, '#hud-pill', 'color'), TEAL);
      await picture(page, 'hud-healthy');

      await show(page, script, { cpu: 75 });
      assert.equal(await colour(page, '#cpu-value'), AMBER);
      assert.equal(await colour(page, '#cpu-spark-line', 'stroke'), AMBER);
      assert.equal(await text(page, '#hud-pill-text'), 'High load');
      assert.equal(await colour(page, '#hud-pill', 'color'), AMBER);
      // The dot pulses between 1 and 0.3 over 2 s.
      const pulse = await dotOpacities(page);
      assert.ok(Math.min(...pulse) <= 0.4 && Math.max(...pulse) >= 0.9, `the dot pulses: ${pulse}`);
      assert.ok(pulse.every((o) => o >= 0.3 - 1e-9 && o <= 1), `opacity between 0.3 and 1: ${pulse}`);
      await picture(page, 'hud-high-load');

      await show(page, script, { cpu: 89.9 });
      // The arc moves from 75 to 89.9 in steps over about 0.6 s, then shows its attribute. The
      // samples go on until the move has ended (or 3 s), so that a late timer on a busy machine
      // does not look like a move that never came.
      const steps = await page.evaluate(async () => {
        const arc = document.getElementById('cpu-arc');
        const seen = [];
        // The move starts on the page's next frame: wait for it to begin before sampling.
        const start = performance.now() + 3000;
        while (arc.style.strokeDasharray === '' && performance.now() < start) {
          await new Promise((r) => requestAnimationFrame(r));
        }
        const until = performance.now() + 3000;
        do {
          seen.push(parseFloat(getComputedStyle(arc).strokeDasharray));
          await new Promise((r) => setTimeout(r, 50));
        } while (arc.style.strokeDasharray !== '' && performance.now() < until);
        seen.push(parseFloat(getComputedStyle(arc).strokeDasharray));
        return { seen, inline: arc.style.strokeDasharray, transition: getComputedStyle(arc).transitionDuration };
      });
      assert.ok(new Set(steps.seen).size >= 3, `the arc moves in steps: ${steps.seen}`);
      assert.ok(steps.seen.every((v, i) => i === 0 || v >= steps.seen[i - 1]), `the arc grows: ${steps.seen}`);
      assert.equal(steps.seen.at(-1), 169.5);
      assert.equal(steps.inline, '', 'the move ends on the attribute');
      assert.equal(steps.transition, '0s', 'no CSS transition');
      assert.equal(await colour(page, '#cpu-value'), AMBER);
      assert.equal(await text(page, '#cpu-value'), '90');

      await show(page, script, { cpu: 90 });
      assert.equal(await colour(page, '#cpu-value'), RED);
      assert.equal(await colour(page, '#cpu-arc', 'stroke'), RED);
      assert.equal(await text(page, '#hud-pill-text'), 'Critical');
      assert.deepEqual([...new Set(await dotOpacities(page, 600))], [1], 'the dot is still at level 2');
      // Arc: 2π × 30 × 90 / 100 of the circumference.
      assert.equal(await page.getAttribute('#cpu-arc', 'stroke-dasharray'), '169.6 188.5');
      await picture(page, 'hud-critical');

      // Memory at 79.9 / 80 / 90, disk at 84.9 / 85 / 95, each on its own.
      for (const [stats, ram, disk, pill] of [
        [{ cpu: 10, ram_pct: 79.9, disk_pct: 84.9 }, TEAL, TEAL, 'Healthy'],
        [{ cpu: 10, ram_pct: 80, disk_pct: 10 }, AMBER, TEAL, 'High load'],
        [{ cpu: 10, ram_pct: 90, disk_pct: 10 }, RED, TEAL, 'Critical'],
        [{ cpu: 10, ram_pct: 10, disk_pct: 85 }, TEAL, AMBER, 'High load'],
        [{ cpu: 10, ram_pct: 10, disk_pct: 95 }, TEAL, RED, 'Critical'],
      ]) {
        await show(page, script, stats);
        const label = JSON.stringify(stats);
        assert.equal(await colour(page, '#ram-pct'), ram, `memory colour for ${label}`);
        assert.equal(await colour(page, '#ram-bar', 'backgroundColor'), ram, `memory bar for ${label}`);
        assert.equal(await colour(page, '#disk-pct'), disk, `disk colour for ${label}`);
        assert.equal(await text(page, '#hud-pill-text'), pill, `pill for ${label}`);
      }
      await page.waitForFunction(() => document.getElementById('disk-bar').getBoundingClientRect().width > 0);

      // The sparkline holds the last 40 values, scaled to their highest: the polls above
      // peaked at 90, the last one is 10.
      const points = (await page.getAttribute('#cpu-spark-line', 'points')).split(' ');
      assert.equal(points.length, 40);
      assert.equal(points[39], '200.0,29.6');
      assert.ok(points.some((p) => p.endsWith(',2.0')), 'the peak touches the top');
      assert.equal(points[0], '0.0,33.0');
      assert.equal(await text(page, '#cpu-peak'), '90%');
      const area = (await page.getAttribute('#cpu-spark-area', 'points')).split(' ');
      assert.deepEqual(area.slice(-2), ['200,34', '0,34']);
      assert.equal(await page.$eval('#cpu-spark-area', (n) => getComputedStyle(n).fillOpacity), '0.12');
      await picture(page, 'hud-disk-critical');

      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  // The clock is written with the figures while the page polls (one repaint for both), by a
  // timer of its own when it does not, and goes on while an answer is slow to come.
  test('the clock ticks every second while polling, while an answer is held, and after polling stops', async () => {
    const { page, context, script } = await openHud(env);
    const seconds = () =>
      page.evaluate(async () => {
        const seen = new Set();
        for (let t = 0; t < 2300; t += 100) {
          seen.add(document.getElementById('hud-clock').textContent);
          await new Promise((r) => setTimeout(r, 100));
        }
        return [...seen];
      });
    try {
      await show(page, script, {});
      const polling = await seconds();
      assert.ok(polling.length >= 2 && polling.every((t) => /^\d\d:\d\d:\d\d$/.test(t)), `ticks while polling: ${polling}`);

      let release = () => {};
      script.hold = new Promise((resolve) => (release = resolve));
      await page.waitForTimeout(1100); // the next poll is held
      assert.ok((await seconds()).length >= 2, 'ticks while an answer is held');
      script.hold = null;
      release();

      await page.evaluate(() => window._hudPollStop());
      assert.ok((await seconds()).length >= 2, 'ticks on its own after polling stops');
    } finally {
      await context.close();
    }
  });

  test('polls once a second only between _hudPollStart and _hudPollStop; header drags, the button hides', async () => {
    const { page, context, script } = await openHud(env);
    try {
      await show(page, script, {});
      const rate = async (ms) => {
        const from = script.count('get_stats');
        await page.waitForTimeout(ms);
        return script.count('get_stats') - from;
      };
      const running = await rate(3200);
      assert.ok(running >= 2 && running <= 4, `about one poll a second: ${running} in 3.2 s`);

      await page.evaluate(() => window._hudPollStop());
      await page.waitForTimeout(300);
      assert.equal(await rate(2500), 0, 'no poll after _hudPollStop');
      assert.deepEqual([...new Set(await dotOpacities(page, 600))], [1], 'the pulse stops with the polling');
      const shownBefore = await refreshed(page);

      // Starting twice does not double the polling; the first refresh is immediate.
      const t0 = Date.now();
      await page.evaluate(() => {
        window._hudPollStart();
        window._hudPollStart();
      });
      await page.waitForFunction((n) => Number(document.body.dataset.refreshed) > n, shownBefore);
      assert.ok(Date.now() - t0 < 900, 'the refresh after _hudPollStart is immediate');
      const again = await rate(3200);
      assert.ok(again >= 2 && again <= 4, `polling resumed once: ${again} in 3.2 s`);

      await page.mouse.move(60, 22);
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForTimeout(300);
      assert.equal(script.count('begin_drag'), 1, 'pressing in the header starts a drag');
      assert.equal(await page.$('#hud-close'), null, 'the HUD hides through its window or the toggle, not a button');
      assert.equal(await page.$eval('#hud-drag', (n) => getComputedStyle(n).cursor), 'move');
    } finally {
      await context.close();
    }
  });
});
