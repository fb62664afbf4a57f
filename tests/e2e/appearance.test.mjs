import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage, screenshot } from './support/browser.mjs';
import { background, useBackendAndBrowser, waitForShell } from './support/page.mjs';

// Checks the theme colours and saves screenshots for a person to look at
// (tests/e2e/artifacts/).

const DARK_BG = 'rgb(11, 17, 32)';
const LIGHT_BG = 'rgb(244, 246, 250)';

async function shoot(env, colorScheme, label) {
  const { page, context, problems } = await openPage(env.browser, env.backend.origin, { colorScheme });
  try {
    await page.goto(env.backend.url);
    await waitForShell(page);
    const bg = await background(page);
    await screenshot(page, `dashboard-${label}`);
    await page.click('.sidebar .nav-item[data-page="settings"]');
    await page.waitForSelector('#settings-save');
    await screenshot(page, `settings-${label}`);
    assert.deepEqual(problems.errors, []);
    return bg;
  } finally {
    await context.close();
  }
}

describe('themes', () => {
  const env = useBackendAndBrowser({ before, after });

  test('"system" follows the desktop, and a chosen theme overrides it', async () => {
    assert.equal(await shoot(env, 'dark', 'dark'), DARK_BG);
    assert.equal(await shoot(env, 'light', 'system-light'), LIGHT_BG);

    await env.backend.call('save_settings', { theme: 'light' });
    assert.equal(await shoot(env, 'dark', 'light'), LIGHT_BG);

    await env.backend.call('save_settings', { theme: 'dark', language: 'ja' });
    assert.equal(await shoot(env, 'light', 'ja-dark'), DARK_BG);
  });

  test('the HUD page is dark and titled', async () => {
    const { page, context } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(`${env.backend.origin}/hud`);
      assert.equal(await page.title(), 'Tavro Monitor');
      // The page's own background (#07090D), darker than the window's (#0D1117) around it.
      assert.equal(await background(page), 'rgb(7, 9, 13)');
      await screenshot(page, 'hud');
    } finally {
      await context.close();
    }
  });

  test('the notice for a page without its token', async () => {
    const { page, context } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(`${env.backend.origin}/`);
      await page.waitForSelector('#access-notice');
      assert.equal(await background(page), DARK_BG);
      await screenshot(page, 'access-notice');
    } finally {
      await context.close();
    }
  });
});
