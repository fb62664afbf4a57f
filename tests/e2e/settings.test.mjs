import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage } from './support/browser.mjs';
import { background, useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

const LIGHT_BG = 'rgb(244, 246, 250)';

async function openSettings(env) {
  const opened = await openPage(env.browser, env.backend.origin);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="settings"]');
  await opened.page.waitForSelector('#settings-save');
  return opened;
}

async function saveAndWait(page, tone) {
  await page.click('#settings-save');
  await page.waitForSelector(`#settings-save-status.tone-${tone}`);
}

describe('the Settings section', () => {
  const env = useBackendAndBrowser({ before, after });

  test('shows what is stored, and what it saves is there after a reload', async () => {
    const { page, problems, context } = await openSettings(env);
    try {
      // The stored defaults.
      assert.equal(await page.isChecked('#setting-theme-system'), true);
      assert.equal(await page.isChecked('#setting-language-en'), true);
      assert.equal(await page.inputValue('#setting-history_retention_days'), '90');
      assert.equal(await page.inputValue('#setting-health_watch_ram_pct'), '92');
      assert.equal(await page.isChecked('#setting-tray_on_close'), true);
      assert.equal(await page.isChecked('#setting-health_watch_enabled'), false);
      assert.equal(await page.textContent('#setting-version'), '1.1.0');
      assert.equal(await page.isDisabled('#settings-save'), true);

      await page.check('#setting-language-ja');
      await page.check('#setting-theme-light');
      await page.fill('#setting-history_retention_days', '30');
      await page.fill('#setting-health_watch_disk_gb', '12.5');
      await page.check('#setting-health_watch_enabled');
      await page.uncheck('#setting-tray_on_close');
      await page.uncheck('#setting-schedule_actions-temp_cleanup');
      await page.selectOption('#setting-schedule_cadence', 'monthly');
      await page.fill('#setting-protected_apps_extra', 'obs, 日本語アプリ');
      await waitForText(page, '#settings-save-status', 'unsaved');
      await saveAndWait(page, 'success');

      // Language and theme apply at once.
      assert.equal(await page.getAttribute('html', 'lang'), 'ja');
      assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
      assert.equal(await page.textContent('#page-title'), '設定');
      assert.equal(await background(page), LIGHT_BG);

      const stored = await env.backend.call('get_settings');
      assert.deepEqual(
        [stored.language, stored.theme, stored.history_retention_days, stored.health_watch_disk_gb],
        ['ja', 'light', '30', '12.5'],
      );
      assert.deepEqual(
        [stored.health_watch_enabled, stored.tray_on_close, stored.schedule_actions, stored.schedule_cadence],
        ['true', 'false', 'quick_scan', 'monthly'],
      );
      assert.equal(stored.protected_apps_extra, 'obs, 日本語アプリ');

      await page.reload();
      await waitForShell(page);
      await page.waitForSelector('#settings-save');
      assert.equal(await page.getAttribute('html', 'lang'), 'ja');
      assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
      assert.equal(await background(page), LIGHT_BG);
      assert.equal(await page.textContent('#page-title'), '設定');
      assert.equal(await page.textContent('.sidebar [data-page="overview"]'), 'ダッシュボード');
      assert.equal(await page.inputValue('#setting-history_retention_days'), '30');
      assert.equal(await page.inputValue('#setting-health_watch_disk_gb'), '12.5');
      assert.equal(await page.isChecked('#setting-tray_on_close'), false);
      assert.equal(await page.isChecked('#setting-schedule_actions-quick_scan'), true);
      assert.equal(await page.isChecked('#setting-schedule_actions-temp_cleanup'), false);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { language: 'en', theme: 'system' });
    }
  });

  test('keeps the jobs it does not know and the last run time unchanged', async () => {
    await env.backend.call('save_settings', {
      schedule_actions: 'snapshot, quick_scan',
      schedule_last_run: '2024-05-01 03:00:00',
    });
    const { page, context } = await openSettings(env);
    try {
      assert.equal(await page.textContent('#setting-schedule_last_run'), '2024-05-01 03:00:00');
      await waitForText(page, '#setting-schedule_actions', 'snapshot');
      await page.uncheck('#setting-schedule_actions-quick_scan');
      await page.check('#setting-schedule_actions-temp_cleanup');
      await saveAndWait(page, 'success');
      const stored = await env.backend.call('get_settings');
      assert.equal(stored.schedule_actions, 'snapshot,temp_cleanup');
      assert.equal(stored.schedule_last_run, '2024-05-01 03:00:00');
    } finally {
      await context.close();
    }
  });

  test('runs the saved jobs now, whether or not the schedule is on, and shows the new last run', async () => {
    await env.backend.call('save_settings', { schedule_enabled: 'false', schedule_actions: 'snapshot', schedule_last_run: '' });
    const { page, problems, context } = await openSettings(env);
    try {
      assert.equal(await page.textContent('#setting-schedule_last_run'), 'Never');
      await page.click('#schedule-run-now');
      await waitForText(page, '.toasts', 'Maintenance ran');
      await waitForText(page, '.toasts', 'Metrics snapshot');
      await page.waitForFunction(() => /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(document.querySelector('#setting-schedule_last_run')?.textContent ?? ''));
      const stored = await env.backend.call('get_settings');
      assert.equal(await page.textContent('#setting-schedule_last_run'), stored.schedule_last_run);
      assert.equal(stored.schedule_enabled, 'false');
      assert.equal(await page.isDisabled('#settings-save'), true, 'running the jobs leaves nothing unsaved');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { schedule_actions: 'quick_scan,temp_cleanup' });
    }
  });

  test('a failed save says why and loses nothing', async () => {
    const { page, context } = await openSettings(env);
    try {
      await page.route('**/api/call', async (route) => {
        if (route.request().postDataJSON()?.method === 'save_settings') {
          await route.fulfill({ contentType: 'application/json', body: '{"ok":false,"error":"database is locked"}' });
        } else {
          await route.continue();
        }
      });
      await page.fill('#setting-history_retention_days', '45');
      await saveAndWait(page, 'error');
      await waitForText(page, '#settings-save-status', 'database is locked');
      assert.equal(await page.inputValue('#setting-history_retention_days'), '45');
      assert.notEqual((await env.backend.call('get_settings')).history_retention_days, '45');

      // Leaving the section and coming back keeps the edit too.
      await page.click('.sidebar .nav-item[data-page="overview"]');
      await page.click('.sidebar .nav-item[data-page="settings"]');
      assert.equal(await page.inputValue('#setting-history_retention_days'), '45');

      await page.unroute('**/api/call');
      await saveAndWait(page, 'success');
      assert.equal((await env.backend.call('get_settings')).history_retention_days, '45');
    } finally {
      await context.close();
    }
  });

  test('refuses numbers out of range without saving anything', async () => {
    const before = await env.backend.call('get_settings');
    const { page, context } = await openSettings(env);
    try {
      const cases = [
        ['health_watch_ram_pct', '150'],
        ['history_retention_days', '2.5'],
        ['health_watch_disk_gb', '-1'],
        ['history_retention_days', ''],
      ];
      for (const [key, typed] of cases) {
        await page.fill(`#setting-${key}`, typed);
        await saveAndWait(page, 'error');
        await page.waitForSelector(`[data-error-for="${key}"]`);
        assert.equal(await page.getAttribute(`#setting-${key}`, 'aria-invalid'), 'true', `${key}=${typed}`);
        await page.click('#settings-discard');
      }
      assert.deepEqual(await env.backend.call('get_settings'), before);
    } finally {
      await context.close();
    }
  });
});
