import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage, screenshot as save } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// The Monitor section against the real backend: live figures, sparklines, per-core bars, the
// alert limits editor and the HUD button.

function recordCalls(page) {
  const calls = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/api/call')) calls.push(r.postDataJSON()?.method);
  });
  return { count: (method) => calls.filter((m) => m === method).length };
}

async function openMonitor(env, options) {
  const opened = await openPage(env.browser, env.backend.origin, options);
  const calls = recordCalls(opened.page);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="monitor"]');
  await opened.page.waitForSelector('#live-cpu');
  return { ...opened, calls };
}

// Tall enough for the cores and the limits editor, without the notices of earlier steps.
async function screenshot(page, name) {
  await page.evaluate(() => document.querySelector('.toasts')?.replaceChildren());
  await page.setViewportSize({ width: 1280, height: 1180 });
  const path = await save(page, name);
  await page.setViewportSize({ width: 1280, height: 800 });
  return path;
}

const liveTs = (page) => page.getAttribute('.live-grid', 'data-ts');

describe('the Monitor section', () => {
  const env = useBackendAndBrowser({ before, after });

  test('shows live figures that change between polls, draws sparklines and cores, and stops when left', async () => {
    const { page, context, problems, calls } = await openMonitor(env);
    try {
      const first = await liveTs(page);
      assert.match(first, /^\d\d:\d\d:\d\d$/);
      assert.match(await page.textContent('#live-cpu .metric-value'), /^\d+%$/);
      assert.match(await page.textContent('#live-ram .metric-sub'), /^[\d,]+ of [\d,]+ MB$/);
      assert.match(await page.textContent('#live-disk .metric-sub'), /^[\d,.]+ of [\d,.]+ GB$/);
      assert.match(await page.textContent('#monitor-updated'), new RegExp(`Updated ${first}`));

      // The next poll brings a newer reading, and each sparkline gains a point from it.
      await page.waitForFunction((ts) => document.querySelector('.live-grid')?.dataset.ts !== ts, first, { timeout: 8000 });
      const counts = await page.$$eval('.live-metric .sparkline', (svgs) => svgs.map((s) => Number(s.dataset.count)));
      assert.equal(counts.length, 3);
      for (const n of counts) assert.ok(n >= 2, `a sparkline holds ${n} values after two polls`);
      const line = await page.getAttribute('#live-cpu .sparkline-line', 'points');
      assert.ok(line.trim().split(/\s+/).length >= 2, `the CPU line has points: ${line}`);
      const stroke = await page.$eval('#live-cpu .sparkline-line', (n) => getComputedStyle(n).stroke);
      assert.notEqual(stroke, 'none');

      // No battery and no thermal zone in the test machine: those cards stay away.
      const sample = await env.backend.call('get_monitor_data');
      assert.equal(await page.isVisible('#live-battery'), sample.metrics.has_battery);
      assert.equal(await page.isVisible('#live-temp'), sample.metrics.has_temp);

      // One bar per core, as many as the backend reports.
      await page.waitForSelector('#core-bars .core-bar');
      const detail = await env.backend.call('get_cpu_core_detail');
      assert.equal(await page.locator('#core-bars .core-bar').count(), detail.per_core_pct.length);
      assert.match(await page.textContent('#core-card .core-counts'), /\d+ physical · \d+ logical/);
      await page.waitForSelector('#core-hints');

      assert.equal(calls.count('start_monitoring'), 1, 'monitoring is started once');
      await screenshot(page, 'monitor-dark');

      // Away from the section, nothing is polled any more.
      await page.click('.sidebar .nav-item[data-page="overview"]');
      await waitForText(page, '#page-title', 'Dashboard');
      const polled = calls.count('get_monitor_data');
      await page.waitForTimeout(3500);
      assert.equal(calls.count('get_monitor_data'), polled, 'no poll after leaving the section');

      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  // The backend's disk alert once the page shows its text in `lang`, polled until both agree.
  async function agreeOnDiskAlert(page, lang) {
    const deadline = Date.now() + 15_000;
    for (;;) {
      const alert = (await env.backend.call('get_monitor_data')).alerts.find((a) => a.type === 'disk');
      const shown = await page.textContent('#alert-list .alert-row[data-type="disk"] .alert-text');
      if (alert && shown === alert[lang]) return alert;
      if (Date.now() > deadline) assert.equal(shown, alert?.[lang], 'the page shows the backend\'s disk alert');
      await new Promise((r) => setTimeout(r, 200));
    }
  }

  test('the limits editor refuses bad values, saves good ones that survive a reload, and alerts follow them', async () => {
    const { page, context, problems, calls } = await openMonitor(env, { colorScheme: 'light' });
    try {
      await page.waitForFunction(() => document.querySelector('#limit-cpu_pct')?.value !== '');
      assert.deepEqual(
        await Promise.all(['cpu_pct', 'ram_pct', 'disk_pct', 'battery_pct'].map((k) => page.inputValue(`#limit-${k}`))),
        ['90', '85', '80', '15'],
      );

      // Out of range, fractional and text values are refused in the page, each marked.
      await page.fill('#limit-cpu_pct', '0');
      await page.fill('#limit-ram_pct', '101');
      await page.fill('#limit-disk_pct', '7.5');
      await page.fill('#limit-battery_pct', 'ten');
      await page.click('#limits-save');
      await waitForText(page, '#limits-status', 'Correct the marked limits first.');
      assert.equal(await page.locator('.limit-input.invalid').count(), 4);
      assert.equal(await page.locator('.field-error').count(), 4);
      assert.equal(calls.count('set_monitor_thresholds'), 0, 'nothing is sent while a value is wrong');

      // A disk limit of 1% is reached by any disk, so an alert follows on the next poll.
      await page.fill('#limit-cpu_pct', '95');
      await page.fill('#limit-ram_pct', '99');
      await page.fill('#limit-disk_pct', '1');
      await page.fill('#limit-battery_pct', '20');
      await waitForText(page, '#limits-status', 'Changes not saved yet');
      await page.click('#limits-save');
      await page.waitForSelector('#limits-status[data-state="saved"]');
      assert.deepEqual(await env.backend.call('get_monitor_thresholds'), { cpu_pct: 95, ram_pct: 99, disk_pct: 1, battery_pct: 20 });

      await page.waitForSelector('#alert-list .alert-row[data-type="disk"]', { timeout: 8000 });
      // The page shows the alert's own text in the chosen language. The disk is the machine's
      // own and other work fills it while the test runs, so the page's text is compared with
      // the backend's until a poll of each tells the same share.
      const diskAlert = await agreeOnDiskAlert(page, 'en');
      assert.match(diskAlert.en, /\d+% full$/);
      assert.equal(await page.getAttribute('#alert-list .alert-row[data-type="disk"]', 'data-severity'), 'warning');

      // After a reload the editor shows what the backend holds.
      await page.reload();
      await waitForShell(page);
      await page.waitForFunction(() => document.querySelector('#limit-disk_pct')?.value === '1');
      assert.deepEqual(
        await Promise.all(['cpu_pct', 'ram_pct', 'disk_pct', 'battery_pct'].map((k) => page.inputValue(`#limit-${k}`))),
        ['95', '99', '1', '20'],
      );
      await page.waitForSelector('#alert-list .alert-row[data-type="disk"]');
      await screenshot(page, 'monitor-light');

      // Japanese: the same alert in its Japanese text, every label translated.
      await env.backend.call('save_settings', { language: 'ja', theme: 'dark' });
      await page.reload();
      await waitForShell(page);
      await waitForText(page, '#page-title', 'モニター');
      await page.waitForSelector('#alert-list .alert-row[data-type="disk"]');
      assert.match((await agreeOnDiskAlert(page, 'ja')).ja, /の使用率が\d+%です$/);
      assert.equal(await page.textContent('#show-hud'), 'HUD を表示');
      assert.equal(await page.textContent('#limits-save'), 'しきい値を保存');
      await page.waitForSelector('#core-bars .core-bar');
      await screenshot(page, 'monitor-ja-dark');

      assert.deepEqual(problems.errors, []);
    } finally {
      await env.backend.call('save_settings', { language: 'en', theme: 'system' });
      await env.backend.call('set_monitor_thresholds', { cpu_pct: 90, ram_pct: 85, disk_pct: 80, battery_pct: 15 });
      await context.close();
    }
  });

  test('the HUD button opens the HUD page beside the page in a browser, and it shows live figures', async () => {
    const { page, context } = await openMonitor(env);
    try {
      const asked = [];
      page.on('request', (r) => {
        if (r.url().endsWith('/api/call')) asked.push(r.postDataJSON()?.method);
      });
      const [hud] = await Promise.all([context.waitForEvent('page'), page.click('#show-hud')]);
      await hud.waitForLoadState();
      assert.equal(new URL(hud.url()).pathname, '/hud');
      // Its own bridge answers with this machine's figures.
      await hud.waitForFunction(() => /^\d+(\.\d+)? \/ \d+(\.\d+)? GB$/.test(document.getElementById('ram-text')?.textContent ?? ''));
      assert.equal(await hud.isHidden('#hud-notice'), true, 'the HUD page was let in with the token');
      assert.equal(await page.locator('.toast-error').count(), 0);
      // The desktop window's HUD is not asked for: there is none in a browser.
      assert.equal(asked.includes('toggle_hud'), false);
      assert.equal(await page.isVisible('#show-hud'), true);
      await hud.close();
    } finally {
      await context.close();
    }
  });

  // In browser mode Tavro is the backend process alone (the browser is not its child).
  test('shows what Tavro itself uses, in both languages', async () => {
    const { page, context, problems } = await openMonitor(env);
    try {
      await page.waitForSelector('#own-processes tbody tr');
      const rows = await page.$$eval('#own-processes tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
      assert.equal(rows[0][0], 'tavro');
      assert.match(rows[0][1], /^[\d.,]+% of one core$/);
      const mb = Number(rows[0][2].replace(/[^\d]/g, ''));
      assert.ok(mb > 1 && mb < 2000, `resident memory of the backend: ${rows[0][2]}`);
      assert.match(await page.textContent('#own-cpu'), /% of one core$/);
      await screenshot(page, 'monitor-own-usage');
      await env.backend.call('save_settings', { language: 'ja' });
      await page.reload();
      await waitForShell(page);
      await page.click('.sidebar .nav-item[data-page="monitor"]');
      await waitForText(page, '#monitor-own-card', 'Tavro 自身の使用量');
      await waitForText(page, '#own-cpu', '1 コアの');
      await env.backend.call('save_settings', { language: 'en' });
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });
});
