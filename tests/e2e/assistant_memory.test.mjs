import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startBackend } from './support/backend.mjs';
import { launchBrowser, openPage, screenshot } from './support/browser.mjs';
import { startModelServer } from './support/assistant.mjs';
import { waitForShell, waitForText } from './support/page.mjs';

// The assistant's memory panel, the game advisor's verdict and quick chat, against the real
// backend. The loopback model answers free-form questions and says nothing to the advisor, so
// the advisor's own summary is what the page shows.

const lastReply = (page) => page.locator('#chat-log .msg[data-role="assistant"]').last().locator('.reply');

async function ask(page, message) {
  const before = await page.locator('#chat-log .msg[data-role="assistant"]').count();
  await page.fill('#chat-input', message);
  await page.press('#chat-input', 'Enter');
  await page.waitForFunction(
    (n) => document.querySelectorAll('#chat-log .msg[data-role="assistant"]').length > n,
    before,
    { timeout: 15_000 },
  );
  await page.waitForSelector('#chat-send:not([disabled])');
  return lastReply(page);
}

// Polls a condition of the backend's state until it holds (10 s at most).
async function until(condition) {
  const limit = Date.now() + 10_000;
  while (!(await condition())) {
    if (Date.now() > limit) throw new Error('the state never came');
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function openAssistant(env) {
  const opened = await openPage(env.browser, env.backend.origin);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="assistant"]');
  await opened.page.waitForSelector('#chat-log');
  await waitForText(opened.page, '#chat-log', "Hey! I'm Tavro");
  return opened;
}

describe('assistant memory, advisor and quick chat', () => {
  const env = {};
  before(async () => {
    env.model = await startModelServer((question) => (/can my pc run/i.test(question) ? '' : `Loopback model heard: ${question}`));
    env.backend = await startBackend({ extraEnv: { TAVRO_OLLAMA_ADDRESS: env.model.address } });
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.backend?.stop();
    await env.model?.close();
  });

  test('a remembered fact shows in the memory panel, reaches the prompt, and is forgotten from the panel', async () => {
    const { page, context, problems } = await openAssistant(env);
    try {
      const stored = await ask(page, 'remember that I play Valorant');
      assert.equal(await stored.textContent(), "Got it — I'll remember: user plays Valorant.");

      await page.click('#open-memory');
      const fact = page.locator('#memory-panel .memory-fact');
      await fact.first().waitFor();
      assert.deepEqual(await fact.locator('.memory-text').allTextContents(), ['user plays Valorant']);
      assert.equal(await page.getAttribute('#memory-panel .memory-group', 'data-category'), 'games');
      assert.equal(await page.textContent('#memory-count'), '1 fact(s)');
      await screenshot(page, 'assistant-memory');

      // A fact added in the panel joins its group.
      await page.fill('#memory-add-input', 'I use Blender a lot');
      await page.click('#memory-add');
      await page.waitForFunction(() => document.querySelectorAll('#memory-panel .memory-fact').length === 2);
      assert.equal(await page.textContent('#memory-panel .memory-group[data-category="apps"] .memory-text'), 'I use Blender a lot');

      // The remembered facts and the context text go into every model prompt.
      await page.click('#memory-dialog [data-answer="close"]');
      const answer = await ask(page, 'how are you today friend');
      await waitForText(page, '#chat-log', 'Loopback model heard: how are you today friend');
      const prompt = env.model.requests.at(-1).prompt;
      assert.match(prompt, /KNOWLEDGE BASE:\n\[APP\] Dovrakel — local Linux desktop utility\./);
      assert.match(prompt, /\n\[MACHINE\] .*User:/);
      assert.match(prompt, /What you know about this user:\n- (user plays Valorant|I use Blender a lot)\n- (user plays Valorant|I use Blender a lot)/);
      assert.ok(answer);

      await page.click('#open-memory');
      await fact.first().waitFor();
      await page.locator('#memory-panel .memory-fact', { hasText: 'user plays Valorant' }).locator('.memory-forget').click();
      await page.waitForFunction(() => document.querySelectorAll('#memory-panel .memory-fact').length === 1);
      assert.deepEqual(await env.backend.call('memory_list'), [
        (await env.backend.call('memory_list'))[0],
      ]);
      assert.equal((await env.backend.call('memory_list'))[0].fact, 'I use Blender a lot');

      // The switch keeps the facts out of the prompt, and back in.
      await page.click('#memory-enabled');
      await until(async () => (await env.backend.call('memory_get_enabled')) === false);
      await page.waitForSelector('#memory-enabled:not(:checked)');
      await page.click('#memory-enabled');
      await until(async () => (await env.backend.call('memory_get_enabled')) === true);

      // Forgetting everything asks first; cancelling keeps the facts.
      await page.click('#memory-clear');
      await page.click('#confirm-dialog [data-answer="no"]');
      assert.equal(await env.backend.call('memory_count'), 1);
      await page.click('#memory-clear');
      await page.click('#confirm-dialog [data-answer="yes"]');
      await page.waitForSelector('#memory-panel .memory-empty');
      assert.equal(await env.backend.call('memory_count'), 0);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('"can my pc run …" shows the verdict for this machine, and a title outside the catalogue says so', async () => {
    const { page, context, problems } = await openAssistant(env);
    try {
      const checking = await ask(page, 'can my pc run valorant?');
      // "Checking…" first, then the pushed verdict in its place.
      assert.ok(['thinking', 'data'].includes(await checking.getAttribute('data-type')), await checking.textContent());
      await page.waitForSelector('#chat-log .reply[data-type="data"] .advisor-verdict');
      const verdict = await page.getAttribute('#chat-log .advisor-verdict', 'data-verdict');
      const text = await lastReply(page).locator('.md').textContent();
      const first = {
        pass: 'Your PC can run Valorant.',
        borderline: "Valorant will run but it's tight.",
        fail: "Valorant probably won't run well on this PC.",
      }[verdict];
      assert.ok(first, `a verdict of the three kinds: ${verdict}`);
      assert.ok(text.includes(first), text);
      assert.equal(await lastReply(page).locator('strong').first().textContent(), 'Valorant');
      await screenshot(page, 'assistant-advisor');

      // The question was remembered as an interest with its verdict.
      const facts = (await env.backend.call('memory_list')).map((r) => r.fact);
      assert.ok(facts.includes('user asked about running valorant'), facts.join(', '));
      assert.ok(facts.includes(`valorant verdict on this pc: ${verdict}`), facts.join(', '));

      await ask(page, 'can my pc run some tiny indie thing');
      await waitForText(page, '#chat-log', "I don't have some tiny indie thing in my local catalog.");
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('quick chat from the tray brings the assistant forward', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await page.click('.sidebar .nav-item[data-page="overview"]');
      await page.waitForSelector('#content[data-page="overview"]');
      const res = await fetch(`${env.backend.origin}/api/test/quick-chat`, {
        method: 'POST',
        headers: { 'X-Tavro-Token': env.backend.token },
      });
      assert.equal(res.status, 200);
      await page.waitForSelector('#content[data-page="assistant"] #chat-log');
      assert.equal(await env.backend.call('open_chat_popup'), true);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });
});
