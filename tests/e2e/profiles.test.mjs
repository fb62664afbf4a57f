import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage, screenshot } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// The first-run question, the kind of PC, named profiles and the about record, against the
// real backend.

async function until(check, what, timeout = 15_000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function openSettings(page) {
  await page.click('.sidebar .nav-item[data-page="settings"]');
  await page.waitForSelector('#settings-save');
}

describe('first run, profiles and about', () => {
  // The update check goes to a closed loopback port: it fails at once, whatever the network.
  const env = useBackendAndBrowser(
    { before, after },
    { firstRun: true, extraEnv: { TAVRO_UPDATE_MANIFEST_URL: 'https://127.0.0.1:1/version.json' } },
  );

  test('the first start asks for the kind of PC; later starts do not', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await page.waitForSelector('#first-run-dialog');
      await screenshot(page, 'first-run-dialog');
      // "Ask me later" stores nothing; the question comes back on the next start of the page.
      await page.click('#first-run-dialog [data-answer="later"]');
      assert.equal((await env.backend.call('get_first_run_mode')).mode, '');
      await page.reload();
      await waitForShell(page);
      await page.click('#first-run-dialog [data-choice="minimal"]');
      await page.waitForSelector('#first-run-dialog', { state: 'detached' });
      // Stored once the page says so.
      await waitForText(page, '.toasts', 'Set up for this PC');
      const settings = await env.backend.call('get_settings');
      assert.equal(settings.onboarded_mode, 'minimal');
      assert.equal(settings.ai_enabled, 'false');
      assert.equal(settings.protected_apps_defaults, 'false');

      await page.reload();
      await waitForShell(page);
      await openSettings(page);
      assert.equal(await page.locator('#first-run-dialog').count(), 0);
      await waitForText(page, '#setting-onboarded_mode', 'Minimal');
      assert.equal(await page.isChecked('#setting-ai_enabled'), false);
      // Changing the kind of PC from Settings.
      await page.click('#change-mode');
      await page.click('#first-run-dialog [data-choice="work"]');
      await waitForText(page, '#setting-onboarded_mode', 'Work PC');
      await page.waitForFunction(() => document.querySelector('#setting-ai_enabled')?.checked === true);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('profiles are saved, applied and deleted, and About shows the data folder', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await openSettings(page);
      await page.waitForSelector('#no-profiles');

      await page.check('#setting-theme-light');
      await page.click('#settings-save');
      await page.waitForSelector('#settings-save-status.tone-success');
      await page.fill('#profile-name', '  Daytime ');
      await page.click('#profile-save');
      await page.waitForSelector('.profile-item[data-profile="Daytime"][data-active="true"]');

      await page.check('#setting-theme-dark');
      await page.click('#settings-save');
      await page.waitForSelector('#settings-save-status.tone-success');
      await page.fill('#profile-name', 'Night');
      await page.press('#profile-name', 'Enter');
      await page.waitForSelector('.profile-item[data-profile="Night"][data-active="true"]');

      await page.click('.profile-item[data-profile="Daytime"] [data-action="apply"]');
      await page.waitForSelector('.profile-item[data-profile="Daytime"][data-active="true"]');
      await page.waitForFunction(() => document.querySelector('#setting-theme-light')?.checked === true);
      assert.equal((await env.backend.call('get_settings')).theme, 'light');

      // Unsaved edits come first: a profile is neither saved nor applied over them.
      await page.check('#setting-theme-dark');
      await page.click('.profile-item[data-profile="Night"] [data-action="apply"]');
      await waitForText(page, '.toasts', 'Save or discard your edits first.');
      assert.equal((await env.backend.call('list_profiles')).active, 'Daytime');
      await page.click('#settings-discard');

      await page.click('.profile-item[data-profile="Night"] [data-action="delete"]');
      await page.click('#confirm-dialog [data-answer="yes"]');
      await page.waitForSelector('.profile-item[data-profile="Night"]', { state: 'detached' });
      assert.deepEqual(await env.backend.call('list_profiles'), { profiles: ['Daytime'], active: 'Daytime' });

      // The tab shows the drawn application icon: a 32 x 32 PNG.
      await page.waitForFunction(() => document.querySelector('link[rel="icon"]')?.href.startsWith('data:image/png;base64,'));
      const png = Buffer.from((await page.getAttribute('link[rel="icon"]', 'href')).split(',')[1], 'base64');
      assert.equal(png.subarray(1, 4).toString(), 'PNG');
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [32, 32]);

      const about = await env.backend.call('get_about');
      assert.equal(await page.textContent('#setting-about_base'), about.base);
      assert.equal(await page.textContent('#setting-about_db'), about.db);
      assert.match(await page.textContent('#setting-about_runtime'), /^\d+\.\d+\.\d+$/);
      await waitForText(page, '#setting-about_error_log', about.error_log);
      await screenshot(page, 'settings-profiles-about');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('the launcher switches act at once and say why no launcher shows in browser mode', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin, { colorScheme: 'light' });
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await openSettings(page);
      await waitForText(page, '#launcher-reason', 'browser mode');
      assert.equal(await page.isChecked('#launcher-enabled'), true);
      await page.click('#launcher-enabled');
      await until(async () => (await env.backend.call('get_launcher_enabled')) === false, 'the launcher switched off');
      assert.equal((await env.backend.call('get_settings')).launcher_enabled, '0');
      // The card is drawn again from the backend's answer after each switch (the reason goes
      // with the launcher): the next click waits for that drawing, not for the clicked box.
      await page.waitForFunction(() => document.querySelector('#launcher-enabled')?.checked === false
        && document.querySelector('#launcher-reason') === null);
      await page.click('#launcher-enabled');
      await until(async () => (await env.backend.call('get_launcher_enabled')) === true, 'the launcher switched on');
      await waitForText(page, '#launcher-reason', 'browser mode');
      assert.equal(await page.isChecked('#launcher-enabled'), true);
      await page.click('#launcher-reset');
      await waitForText(page, '.toasts', 'top-left corner');
      assert.deepEqual(JSON.parse((await env.backend.call('get_settings')).launcher_pos), { x: 50, y: 50 });
      await page.locator('#launcher-settings').scrollIntoViewIfNeeded();
      await screenshot(page, 'settings-launcher-light');

      // The update check says what went wrong and keeps showing the installed version.
      await page.click('#update-check');
      await waitForText(page, '#update-status', 'The check failed:');
      assert.equal(await page.textContent('#update-current'), '1.1.0');
      assert.equal(await page.isDisabled('#update-check'), false);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('the Japanese page gives the reason for the missing launcher in Japanese', async () => {
    await env.backend.call('save_settings', { language: 'ja' });
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await openSettings(page);
      await waitForText(page, '#launcher-reason', 'ブラウザーモード');
      assert.doesNotMatch(await page.textContent('#launcher-reason'), /browser mode|windows of its own/);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { language: 'en' });
    }
  });
});
