import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openPage, screenshot } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// The System Info section against the real backend on this machine: every card ends in its data
// or its own error, never waiting on the others; the snapshots compare on the page.

const CARDS = ['hardware', 'drives', 'power', 'battery', 'boots', 'updates', 'software', 'timers', 'boost'];

async function openSysinfo(env, options) {
  const opened = await openPage(env.browser, env.backend.origin, options);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="sysinfo"]');
  return opened;
}

// Runs `body` on the section in Japanese and the light theme, then puts the settings back.
async function inJapaneseLight(env, body) {
  await env.backend.call('save_settings', { language: 'ja', theme: 'light' });
  const { page, context, problems } = await openSysinfo(env, { colorScheme: 'light' });
  try {
    await body(page);
    assert.deepEqual(problems.errors, []);
  } finally {
    await context.close();
    await env.backend.call('save_settings', { language: 'en', theme: 'system' });
  }
}

async function settled(page) {
  for (const id of CARDS)
    await page.waitForSelector(`#sysinfo-${id} .card-body:is([data-state="ready"], [data-state="error"])`, { timeout: 60_000 });
  const states = {};
  for (const id of CARDS) states[id] = await page.getAttribute(`#sysinfo-${id} .card-body`, 'data-state');
  return states;
}

describe('the System Info section', () => {
  const env = useBackendAndBrowser({ before, after });

  test('every query ends in its data or its own error, and the answers match the backend', async () => {
    const { page, context, problems } = await openSysinfo(env);
    try {
      const states = await settled(page);
      const hw = await env.backend.call('get_hardware_info');
      assert.equal(states.hardware, hw.error ? 'error' : 'ready');
      if (!hw.error) await waitForText(page, '#sysinfo-hardware', hw.os.caption);
      for (const [id, method] of [
        ['timers', 'get_scheduled_tasks'],
        ['power', 'get_power_plans'],
        ['boots', 'get_boot_times'],
        ['drives', 'get_smart_info'],
        ['battery', 'get_battery_capacity'],
      ]) {
        const answer = await env.backend.call(method);
        assert.equal(states[id], answer.ok ? 'ready' : 'error', `${id}: ${JSON.stringify(answer)}`);
        // A failing query shows its own message with a retry in its own card.
        if (!answer.ok) {
          await waitForText(page, `#sysinfo-${id}`, answer.error ?? answer.msg);
          assert.equal(await page.locator(`#sysinfo-${id} .notice-card button`).count(), 1);
        }
      }
      assert.equal(states.boost, 'ready');
      await waitForText(page, '#sysinfo-boost', 'Nothing is closed automatically.');
      await screenshot(page, 'sysinfo-dark');
      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  test('before and after snapshots compare on the page', async () => {
    const { page, context, problems } = await openSysinfo(env);
    try {
      await page.click('#snap-compare');
      await page.click('#snap-before');
      await page.click('#snap-after');
      // Each capture is confirmed before the comparison is asked for.
      await page.waitForFunction(() => document.querySelectorAll('.toast').length >= 2);
      await page.click('#snap-compare');
      await page.waitForSelector('#snapshot-compare table');
      assert.equal(await page.locator('#snapshot-compare tr').count(), 5);
      assert.match(await page.textContent('#snapshot-compare'), /Free space/);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('a processor whose clock speed is unknown is shown without one', async () => {
    // The machine's own answer with a processor of the test's (and without any failure).
    const { error: _unused, ...real } = await env.backend.call('get_hardware_info');
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      for (const [ghz, shown] of [['?', /^Test CPU · 4 cores, 8 threads$/], ['3.60', /^Test CPU · 4 cores, 8 threads · 3\.60 GHz$/]]) {
        await page.unroute('**/api/call');
        await page.route('**/api/call', async (route) => {
          if (route.request().postDataJSON()?.method !== 'get_hardware_info') return route.continue();
          const value = { ...real, cpu: { name: 'Test CPU', cores: 4, threads: 8, ghz } };
          await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
        });
        await page.goto(env.backend.url);
        await waitForShell(page);
        await page.click('.sidebar .nav-item[data-page="sysinfo"]');
        await page.waitForSelector('#sysinfo-hardware .card-body[data-state="ready"]', { timeout: 60_000 });
        assert.match(await page.locator('#sysinfo-hardware dd').first().textContent(), shown);
      }
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('speaks Japanese in the light theme', () =>
    inJapaneseLight(env, async (page) => {
      await settled(page);
      await waitForText(page, '#sysinfo-hardware h2', 'ハードウェア');
      await waitForText(page, '#sysinfo-snapshots h2', '前後の比較');
      await screenshot(page, 'sysinfo-light-ja');
    }));
});

// The battery tools need a battery: the power side reads a captured laptop's /sys instead.
describe('the battery report on a laptop', () => {
  const laptop = fileURLToPath(new URL('../fixtures/inventory/laptop/root', import.meta.url));
  const env = useBackendAndBrowser({ before, after }, { extraEnv: { TAVRO_TEST_POWER_ROOT: laptop } });

  test('is written and opened over the page, then closed again', async () => {
    const { page, context, problems } = await openSysinfo(env);
    try {
      await page.waitForSelector('#sysinfo-battery .card-body[data-state="ready"]', { timeout: 60_000 });
      await waitForText(page, '#sysinfo-battery', '52646 mWh');
      await page.click('#battery-report');
      await page.waitForSelector('#battery-report-open');
      const name = await page.textContent('#battery-report-written code');
      assert.match(name, /^battery-report-\d{8}-\d{6}\.html$/);
      await screenshot(page, 'sysinfo-battery-report-dark');
      await page.click('#battery-report-open');
      await page.waitForSelector('#report-overlay #report-frame');
      await waitForText(page, '#report-overlay .report-name', name);
      const frame = page.frameLocator('#report-frame');
      await frame.locator('#sec-BAT0').waitFor();
      assert.match(await frame.locator('body').textContent(), /Design capacity/);
      await screenshot(page, 'sysinfo-battery-report-open');
      await page.click('#report-back');
      await page.waitForSelector('#report-overlay', { state: 'detached' });
      // A name that is not one of ours is refused by the backend, with its reason.
      const refused = await env.backend.call('open_battery_report', '../data/dovrakel.db');
      assert.equal(refused.ok, false);
      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  test('speaks Japanese in the light theme', () =>
    inJapaneseLight(env, async (page) => {
      await page.waitForSelector('#sysinfo-battery .card-body[data-state="ready"]', { timeout: 60_000 });
      await page.click('#battery-report');
      await waitForText(page, '#battery-report-open', 'レポートを開く');
      await screenshot(page, 'sysinfo-battery-report-light-ja');
    }));
});

// A desktop without a battery: the native side's reason comes in English only, and the
// Japanese page shows it in Japanese.
describe('a card that fails on a desktop', () => {
  const desktop = fileURLToPath(new URL('../fixtures/inventory/desktop/root', import.meta.url));
  const env = useBackendAndBrowser({ before, after }, { extraEnv: { TAVRO_TEST_POWER_ROOT: desktop } });

  test('gives its reason in the language of the page', async () => {
    const answer = await env.backend.call('get_battery_capacity');
    assert.deepEqual(answer, { ok: false, msg: 'No battery data (desktop or WMI unavailable).' });
    {
      const { page, context } = await openSysinfo(env);
      try {
        await page.waitForSelector('#sysinfo-battery .card-body[data-state="error"]', { timeout: 60_000 });
        await waitForText(page, '#sysinfo-battery', answer.msg);
      } finally {
        await context.close();
      }
    }
    await inJapaneseLight(env, async (page) => {
      await page.waitForSelector('#sysinfo-battery .card-body[data-state="error"]', { timeout: 60_000 });
      const text = await page.textContent('#sysinfo-battery .card-body');
      assert.match(text, /利用できません/);
      assert.match(text, /バッテリーの情報がありません/);
      assert.doesNotMatch(text, /No battery data/);
    });
  });
});
