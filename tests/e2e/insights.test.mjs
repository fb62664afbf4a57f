import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startModelServer } from './support/assistant.mjs';
import { startBackend } from './support/backend.mjs';
import { launchBrowser, openPage, screenshot } from './support/browser.mjs';
import { waitForShell, waitForText } from './support/page.mjs';

// The Insights section against the real backend: the suggestions of a prepared home, their
// follow-ups, and the summary of a loopback stand-in for the local model.

const SUMMARY = 'Remove the six empty folders in Documents first.';

async function emptyFolders(dirs) {
  for (const name of ['a', 'b', 'c', 'd', 'e', 'f']) await mkdir(join(dirs.home, 'Documents', 'old', name), { recursive: true });
}

async function openInsights(env, options) {
  const opened = await openPage(env.browser, env.backend.origin, options);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="insights"]');
  return opened;
}

describe('the Insights section', () => {
  const env = {};
  before(async () => {
    env.model = await startModelServer(() => SUMMARY);
    env.backend = await startBackend({ prepareHome: emptyFolders, extraEnv: { TAVRO_OLLAMA_ADDRESS: env.model.address } });
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.backend?.stop();
    await env.model?.close();
  });

  test('lists the findings with their severity and follow-ups, and the model summary', async () => {
    const { page, context, problems } = await openInsights(env);
    try {
      await page.waitForSelector('#insights-card .card-body[data-state="ready"]', { timeout: 60_000 });
      const row = page.locator('#insights-list .suggestion[data-id="empty_folders"]');
      await row.waitFor();
      assert.equal(await row.getAttribute('data-severity'), 'info');
      assert.match(await row.textContent(), /You have 6 empty folders that can be removed\./);
      // The follow-up of this finding is its list of folders.
      const items = row.locator('.suggestion-items');
      assert.equal(await items.isHidden(), true);
      await row.locator('[data-action="items"]').click();
      assert.equal(await items.isVisible(), true);
      assert.equal(await items.locator('li').count(), 6);

      await waitForText(page, '#insights-ai .ai-summary', SUMMARY, 20_000);
      const sent = env.model.requests.at(-1);
      assert.equal(sent.model, 'qwen2.5:3b');
      assert.match(sent.prompt, /^You are a PC health advisor\./);
      assert.match(sent.prompt, /\[info\] You have 6 empty folders/);
      assert.equal(sent.options.temperature, 0.3);
      assert.equal(sent.options.num_predict, 200);
      await screenshot(page, 'insights-dark');
      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  test('speaks Japanese and follows the light theme', async () => {
    await env.backend.call('save_settings', { language: 'ja', theme: 'light' });
    const { page, context, problems } = await openInsights(env, { colorScheme: 'light' });
    try {
      await waitForText(page, '#insights-list', '削除可能な空フォルダが6個あります。', 60_000);
      await waitForText(page, '#insights-card h2', '提案');
      await screenshot(page, 'insights-light-ja');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { language: 'en', theme: 'system' });
    }
  });
});

describe('the Insights section without a model', () => {
  const env = {};
  before(async () => {
    env.backend = await startBackend({ extraEnv: { TAVRO_OLLAMA_ADDRESS: '127.0.0.1:1' } });
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.backend?.stop();
  });

  test('shows the suggestions and says why there is no summary', async () => {
    const { page, context, problems } = await openInsights(env);
    try {
      await page.waitForSelector('#insights-card .card-body[data-state="ready"]', { timeout: 60_000 });
      await page.waitForSelector('#insights-ai .card-body[data-state="ready"]', { timeout: 30_000 });
      const text = await page.textContent('#insights-ai .card-body');
      assert.match(text, /No summary/);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });
});
