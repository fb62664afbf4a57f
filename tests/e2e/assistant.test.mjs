import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBackend } from './support/backend.mjs';
import { launchBrowser, openPage, screenshot as save } from './support/browser.mjs';
import { closedPort, documentsHome, HOSTILE_NAME, openedLog, startModelServer } from './support/assistant.mjs';
import { waitForShell, waitForText } from './support/page.mjs';

// The assistant section against the real backend and its chat dispatcher, with a loopback
// stand-in for the local model server and default-handler programs that only record what
// they were asked to open.

const GREETING_EN = "Hey! I'm Tavro — your PC health assistant. Type help to see what I can do, or try: \"disk space\", \"cpu usage\", \"run a scan\".";
const GREETING_JA = 'こんにちは！Tavroです。helpと入力するとできることが確認できます。「スキャン」「ディスク」「CPU」などとどうぞ。';
const SLOW = 'take your time';

function recordChats(page) {
  const calls = [];
  page.on('request', (r) => {
    if (!r.url().endsWith('/api/call')) return;
    const body = r.postDataJSON();
    calls.push(body);
  });
  return {
    chats: () => calls.filter((c) => c.method === 'chat').map((c) => c.args),
    count: (method) => calls.filter((c) => c.method === method).length,
  };
}

async function openAssistant(env, options) {
  const opened = await openPage(env.browser, env.backend.origin, options);
  const calls = recordChats(opened.page);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="assistant"]');
  await opened.page.waitForSelector('#chat-log');
  return { ...opened, calls };
}

const replies = (page) => page.locator('#chat-log .msg[data-role="assistant"]');
const lastReply = (page) => replies(page).last().locator('.reply');
const replyCount = (page) => replies(page).count();

// Sends a message through the composer and waits for the reply that it brings.
async function ask(page, message) {
  const before = await replyCount(page);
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

async function screenshot(page, name) {
  await page.evaluate(() => document.querySelector('.toasts')?.replaceChildren());
  return save(page, name);
}

describe('the assistant section', () => {
  const env = {};
  before(async () => {
    env.model = await startModelServer(async (question) => {
      if (question.includes(SLOW)) await new Promise((r) => setTimeout(r, 1500));
      return `Loopback model heard: ${question}`;
    });
    env.backend = await startBackend({
      prepareHome: documentsHome,
      extraEnv: { TAVRO_OLLAMA_ADDRESS: env.model.address },
    });
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.backend?.stop();
    await env.model?.close();
  });

  test('greets in the chosen language, shows the model online, and switching language greets again', async () => {
    const { page, context, problems, calls } = await openAssistant(env);
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      const greeting = lastReply(page);
      assert.equal(await greeting.getAttribute('data-type'), 'text');
      assert.equal(await greeting.locator('strong').textContent(), 'help');
      assert.equal(await page.locator('#chat-log .msg[data-role="user"]').count(), 0, 'the greeting request is not shown as a message');
      assert.deepEqual(calls.chats()[0], ['hello', 'en']);

      await page.waitForSelector('#ai-status[data-state="online"]');
      assert.equal((await page.textContent('#ai-status')).trim(), 'AI online');

      await page.click('#chat-lang [data-lang="ja"]');
      await waitForText(page, '#chat-log', GREETING_JA);
      assert.equal(await page.getAttribute('#chat-lang [data-lang="ja"]', 'aria-pressed'), 'true');
      assert.deepEqual(calls.chats().at(-1), ['hello', 'ja']);

      // Every later message carries the chosen language too.
      await ask(page, 'uptime');
      assert.deepEqual(calls.chats().at(-1), ['uptime', 'ja']);
      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  test('answers a figure, lists found files, and opens the one clicked through the ordinal follow-up', async () => {
    const { page, context, problems, calls } = await openAssistant(env);
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      await page.fill('#chat-input', 'cpu usage');
      await page.press('#chat-input', 'Enter');
      // The CPU figure takes half a second: the composer waits meanwhile.
      assert.equal(await page.isDisabled('#chat-send'), true, 'Send is disabled while a message is on its way');
      assert.equal(await page.locator('#chat-log .msg[data-role="user"] .user-text').last().textContent(), 'cpu usage');
      await page.waitForSelector('#chat-send:not([disabled])');
      const cpu = lastReply(page);
      assert.equal(await cpu.getAttribute('data-type'), 'data');
      assert.match(await cpu.textContent(), /^CPU: \d+\.\d% used( @ \d+\.\d\d GHz)?\.$/);
      assert.equal(await page.inputValue('#chat-input'), '', 'the composer is emptied after sending');

      const found = await ask(page, 'find budget');
      assert.equal(await found.getAttribute('data-type'), 'file_results');
      assert.match(await found.locator('.md').textContent(), /^Found 2 result\(s\) for budget:/);
      const names = await found.locator('.file-item .file-name').allTextContents();
      assert.deepEqual([...names].sort(), ['budget-2026.xlsx', 'budget-notes.txt']);
      const kinds = await found.locator('.file-item').evaluateAll((nodes) => nodes.map((n) => n.dataset.kind));
      assert.deepEqual(kinds, ['file', 'file']);
      const paths = await found.locator('.file-item .path').allTextContents();
      for (const [i, path] of paths.entries()) assert.ok(path.startsWith(env.backend.dirs.home) && path.endsWith(names[i]), path);
      // The search's own figures are shown with each entry.
      assert.match(await found.locator('.file-item').first().locator('.file-meta').textContent(), /^\d+(\.\d)? KB · \d{4}-\d\d-\d\d \d\d:\d\d$/);

      // A click sends the ordinal follow-up, which opens the second entry.
      await found.locator('.file-item[data-index="2"]').click();
      await page.waitForFunction(() => document.querySelector('#chat-log .msg:last-child')?.dataset.role === 'assistant'
        && document.querySelectorAll('#chat-log .msg[data-role="user"]').length >= 3);
      assert.deepEqual(calls.chats().at(-1), ['open the 2nd', 'en']);
      const opened = lastReply(page);
      assert.equal(await opened.getAttribute('data-type'), 'info');
      assert.equal(await opened.textContent(), `Opened file ${names[1]}.`);
      let log = '';
      for (let i = 0; i < 50 && !log; i++) {
        log = await openedLog(env.backend.dirs);
        if (!log) await page.waitForTimeout(100);
      }
      const uri = log.trim().split(/\s+/).at(-1);
      assert.equal(fileURLToPath(uri), paths[1], `the default handler was asked to open ${log}`);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('a plan shows one badge per step that runs to its final state, with results and file lists', async () => {
    const { page, context, problems } = await openAssistant(env);
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      // Every badge state the page paints, in order, per step.
      await page.evaluate(() => {
        window.__badges = {};
        new MutationObserver(() => {
          for (const step of document.querySelectorAll('#chat-log .plan-step')) {
            const key = `${step.closest('.plan').dataset.plan}:${step.dataset.idx}`;
            const seen = (window.__badges[key] ??= []);
            if (seen.at(-1) !== step.dataset.status) seen.push(step.dataset.status);
          }
        }).observe(document.querySelector('#chat-log'), { childList: true, subtree: true, attributes: true });
      });

      const plan = await ask(page, 'check cpu, then find budget');
      assert.equal(await plan.getAttribute('data-type'), 'plan');
      assert.deepEqual(await plan.locator('.plan-text').allTextContents(), ['check cpu', 'find budget']);
      await page.waitForSelector('#chat-log .plan[data-finished="true"]', { timeout: 15_000 });
      const card = page.locator('#chat-log .plan').last();
      assert.deepEqual(await card.locator('.step-badge').allTextContents(), ['Done', 'Done']);
      assert.match(await card.locator('.plan-step[data-idx="0"] .plan-result').textContent(), /^CPU: \d+\.\d% used/);
      assert.match(await card.locator('.plan-step[data-idx="1"] .plan-result').textContent(), /^Found 2 result\(s\) for budget:/);
      // The second step's file list arrives on its own and is shown below the plan.
      await page.waitForSelector('#chat-log .msg:last-child .reply[data-type="file_results"]');
      assert.equal(await page.locator('#chat-log .msg:last-child .file-item').count(), 2);
      const planId = await card.getAttribute('data-plan');
      assert.match(planId, /^[0-9a-f]{8}$/);

      // A failing first step stops the plan; the rest is skipped.
      await ask(page, 'open notepad, then find budget');
      await page.waitForFunction(() => document.querySelectorAll('#chat-log .plan[data-finished="true"]').length === 2, null, { timeout: 15_000 });
      const failed = page.locator('#chat-log .plan').last();
      assert.deepEqual(
        await failed.locator('.plan-step').evaluateAll((n) => n.map((s) => s.dataset.status)),
        ['failed', 'skipped'],
      );
      assert.deepEqual(await failed.locator('.step-badge').allTextContents(), ['Failed', 'Skipped']);
      assert.equal(await failed.locator('.plan-step[data-idx="0"] .plan-result').textContent(), "I couldn't find notepad on this PC. Try saying the exact app name.");
      assert.equal(await failed.locator('.plan-step[data-idx="0"] .plan-result strong').textContent(), 'notepad');
      assert.equal(await failed.locator('.plan-step[data-idx="1"] .plan-result').textContent(), 'Skipped after failure');

      // The first plan's badges went through "running" before they settled.
      const badges = await page.evaluate(() => window.__badges);
      assert.deepEqual(badges[`${planId}:0`].filter((s) => s !== 'pending'), ['running', 'done']);
      assert.deepEqual(badges[`${planId}:1`].filter((s) => s !== 'pending'), ['running', 'done']);
      await screenshot(page, 'assistant-plan-dark');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('a free question shows a spinner that the model answer replaces', async () => {
    const { page, context, problems } = await openAssistant(env);
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      const question = `why is my laptop fan loud, ${SLOW}`;
      const thinking = await ask(page, question);
      assert.equal(await thinking.getAttribute('data-type'), 'thinking');
      assert.equal(await thinking.locator('.spinner').count(), 1);
      assert.equal(await thinking.textContent(), 'Thinking…');
      const count = await replyCount(page);
      const id = await replies(page).last().getAttribute('data-id');

      await page.waitForSelector(`#chat-log .msg[data-id="${id}"] .reply[data-type="text"]`, { timeout: 15_000 });
      const answer = page.locator(`#chat-log .msg[data-id="${id}"] .reply`);
      assert.equal(await answer.textContent(), `Loopback model heard: ${question}`);
      assert.equal(await answer.locator('.spinner').count(), 0);
      assert.equal(await replyCount(page), count, 'the answer took the place of the thinking bubble');
      assert.ok(env.model.questions().includes(question), 'the question reached the model server');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('markup in a message, a model answer, a file name or a pushed reply stays text', async () => {
    const { page, context, problems } = await openAssistant(env);
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      const hostile = '<svg onload="window.__pwned=1"></svg> tell me **bold** and _soft_ and `a<b>` please';
      const answer = await ask(page, hostile);
      if ((await answer.getAttribute('data-type')) === 'thinking') {
        await page.waitForSelector('#chat-log .msg:last-child .reply[data-type="text"]', { timeout: 15_000 });
      }
      const text = lastReply(page);
      assert.equal(await text.textContent(), 'Loopback model heard: <svg onload="window.__pwned=1"></svg> tell me bold and soft and a<b> please');
      assert.equal(await text.locator('strong').textContent(), 'bold');
      assert.equal(await text.locator('em').textContent(), 'soft');
      assert.equal(await text.locator('code').textContent(), 'a<b>');
      assert.equal(await page.locator('#chat-log .msg[data-role="user"] .user-text').last().textContent(), hostile);

      const found = await ask(page, 'find report');
      assert.equal(await found.getAttribute('data-type'), 'file_results');
      assert.deepEqual(await found.locator('.file-name').allTextContents(), [HOSTILE_NAME]);

      await env.backend.push('onChatResponse', {
        type: 'info',
        content: 'Pushed **<script>window.__pwned=2</script>**\n• <b>one</b>\n• _two_\n```\n<iframe src="x"></iframe>\n**not bold**\n```',
      });
      await page.waitForSelector('#chat-log .msg:last-child .reply[data-type="info"] pre');
      const pushed = lastReply(page);
      assert.equal(await pushed.locator('strong').first().textContent(), '<script>window.__pwned=2</script>');
      assert.deepEqual(await pushed.locator('li').allTextContents(), ['<b>one</b>', 'two']);
      assert.equal(await pushed.locator('pre').textContent(), '<iframe src="x"></iframe>\n**not bold**');

      assert.equal(await page.locator('#chat-log img, #chat-log script, #chat-log iframe, #chat-log b, #chat-log [onload], #chat-log [onerror]').count(), 0);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('navigation and scan replies act, help lists the commands, and the conversation survives a section switch', async () => {
    const { page, context, problems } = await openAssistant(env, { colorScheme: 'light' });
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      const help = await ask(page, 'help');
      assert.equal(await help.getAttribute('data-type'), 'help');
      assert.equal(await help.locator('li').count(), 15);
      assert.match(await help.locator('li').first().textContent(), /^Navigate — "go to storage"/);

      await ask(page, 'disk space');
      const before = await page.locator('#chat-log .msg').count();
      await page.fill('#chat-input', 'go to storage');
      await page.press('#chat-input', 'Enter');
      await waitForText(page, '#page-title', 'Storage');
      await page.click('.sidebar .nav-item[data-page="assistant"]');
      await page.waitForSelector('#chat-log .reply[data-type="action"]');
      assert.equal(await page.locator('#chat-log .msg').count(), before + 2, 'the conversation is kept, with the navigation reply');
      assert.equal(await lastReply(page).locator('.md').textContent(), 'Opening Storage.');

      await screenshot(page, 'assistant-light');

      const scan = await ask(page, 'run a quick scan');
      assert.equal(await scan.getAttribute('data-type'), 'action');
      assert.equal(await scan.locator('.md').textContent(), 'Starting quick scan…');
      await scan.locator('[data-link="overview"]').click();
      await waitForText(page, '#page-title', 'Dashboard');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('asks before emptying the trash: cancel keeps it, confirm empties it', async () => {
    // Two files in the trash of the test's own home, as a file manager leaves them.
    const trash = join(env.backend.dirs.xdgData, 'Trash');
    await mkdir(join(trash, 'files'), { recursive: true });
    await mkdir(join(trash, 'info'), { recursive: true });
    for (const name of ['old-notes.txt', 'draft.txt']) {
      await writeFile(join(trash, 'files', name), 'x'.repeat(4096));
      await writeFile(join(trash, 'info', `${name}.trashinfo`),
        `[Trash Info]\nPath=${join(env.backend.dirs.home, name)}\nDeletionDate=2026-12-01T10:00:00\n`);
    }
    const { page, context, problems, calls } = await openAssistant(env, { colorScheme: 'light' });
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      const question = await ask(page, 'empty the recycle bin');
      assert.equal(await question.locator('.md').textContent(),
        'Permanently delete 2 item(s) (0.0 MB) from the Recycle Bin? This cannot be undone.');
      assert.equal(await question.locator('.confirm-yes').textContent(), 'Empty the Recycle Bin');
      assert.equal(await question.locator('.confirm-no').textContent(), 'Cancel');
      assert.equal(calls.count('empty_recycle_bin'), 0, 'the phrase alone calls nothing from the page');
      await screenshot(page, 'assistant-trash-light');

      // Cancel closes the question and deletes nothing.
      await question.locator('.confirm-no').click();
      await page.waitForSelector('#chat-log .reply-confirm[data-state="cancelled"]');
      assert.equal(await question.locator('.confirm-yes').isDisabled(), true);
      assert.deepEqual((await readdir(join(trash, 'files'))).sort(), ['draft.txt', 'old-notes.txt']);

      // Inside a plan, the step's question comes as a reply of its own, with its buttons.
      const plan = await ask(page, 'check cpu, then empty the recycle bin, then check memory');
      assert.equal(await plan.getAttribute('data-type'), 'plan');
      await page.waitForSelector('#chat-log .plan[data-finished="true"]', { timeout: 15_000 });
      const stepQuestion = page.locator('#chat-log .reply-confirm[data-state="open"]');
      await stepQuestion.waitFor();
      assert.equal(await stepQuestion.locator('.confirm-yes').textContent(), 'Empty the Recycle Bin');
      await stepQuestion.locator('.confirm-no').click();
      await page.waitForFunction(() => !document.querySelector('#chat-log .reply-confirm[data-state="open"]'));
      assert.equal(calls.count('empty_recycle_bin'), 0);
      assert.deepEqual((await readdir(join(trash, 'files'))).sort(), ['draft.txt', 'old-notes.txt']);

      await page.click('#chat-lang [data-lang="ja"]');
      await waitForText(page, '#chat-log', GREETING_JA);
      await ask(page, 'ごみ箱を空にして');
      // The question stays where it is while the outcome comes below it.
      const ja = page.locator(`#chat-log .msg[data-id="${await replies(page).last().getAttribute('data-id')}"] .reply`);
      assert.equal(await ja.locator('.md').textContent(),
        'ごみ箱の 2 個の項目（0.0 MB）を完全に削除しますか？この操作は元に戻せません。');
      // The buttons speak the page's language, the reply the chat's.
      assert.equal(await ja.locator('.confirm-yes').textContent(), 'Empty the Recycle Bin');
      const before = await replyCount(page);
      await ja.locator('.confirm-yes').click();
      await page.waitForFunction((n) => document.querySelectorAll('#chat-log .msg[data-role="assistant"]').length > n, before);
      assert.equal(await lastReply(page).textContent(), 'ごみ箱を空にしました。', 'the outcome speaks the chat\'s language');
      assert.equal(calls.count('empty_recycle_bin'), 1);
      assert.equal(await ja.locator('.confirm-yes').isDisabled(), true, 'a question is answered once');
      assert.deepEqual(await readdir(join(trash, 'files')), []);
      assert.deepEqual(await readdir(join(trash, 'info')), []);
      await screenshot(page, 'assistant-trash-ja-light');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('the conversation in dark and in Japanese', async () => {
    const { page, context, problems } = await openAssistant(env);
    try {
      await waitForText(page, '#chat-log', GREETING_EN);
      await ask(page, 'find budget');
      await ask(page, 'check RAM');
      await ask(page, 'open 7');
      await screenshot(page, 'assistant-dark');

      await env.backend.call('save_settings', { language: 'ja' });
      await page.reload();
      await waitForShell(page);
      await page.waitForSelector('#chat-log');
      await waitForText(page, '#chat-send', '送信');
      await page.click('#chat-lang [data-lang="ja"]');
      await waitForText(page, '#chat-log', GREETING_JA);
      await page.waitForSelector('#ai-status[data-state="online"]');
      assert.equal((await page.textContent('#ai-status')).trim(), 'AI オンライン');
      await ask(page, 'ディスク');
      await ask(page, 'find budget');
      await ask(page, 'open notepad, then find budget');
      await page.waitForSelector('#chat-log .plan[data-finished="true"]', { timeout: 15_000 });
      assert.deepEqual(await page.locator('#chat-log .plan .step-badge').allTextContents(), ['失敗', 'スキップ']);
      await screenshot(page, 'assistant-ja-dark');
      assert.deepEqual(problems.errors, []);
    } finally {
      await env.backend.call('save_settings', { language: 'en' });
      await context.close();
    }
  });
});

describe('the assistant section without a model server', () => {
  const env = {};
  before(async () => {
    const port = await closedPort();
    env.backend = await startBackend({ prepareHome: documentsHome, extraEnv: { TAVRO_OLLAMA_ADDRESS: `127.0.0.1:${port}` } });
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.backend?.stop();
  });

  test('shows the model offline with the hint, and free questions get the offline text in either language', async () => {
    const { page, context, problems, calls } = await openAssistant(env);
    try {
      await page.waitForSelector('#ai-status[data-state="offline"]', { timeout: 15_000 });
      assert.match(await page.textContent('#ai-status .ai-pill'), /^AI offline$/);
      assert.equal(await page.textContent('#ai-hint code'), 'ollama run qwen2.5:3b');

      // The state is asked for again every 20 s while the section is shown, and no more once
      // another section is.
      const polls = calls.count('get_ai_status');
      await page.waitForTimeout(21_000);
      assert.equal(calls.count('get_ai_status'), polls + 1);
      await page.click('.sidebar .nav-item[data-page="overview"]');
      await page.waitForTimeout(21_000);
      assert.equal(calls.count('get_ai_status'), polls + 1, 'no poll away from the section');
      await page.click('.sidebar .nav-item[data-page="assistant"]');

      await waitForText(page, '#chat-log', GREETING_EN);
      const reply = await ask(page, 'what is the meaning of my fan noise');
      const id = await replies(page).last().getAttribute('data-id');
      if ((await reply.getAttribute('data-type')) === 'thinking') {
        await page.waitForSelector(`#chat-log .msg[data-id="${id}"] .reply[data-type="info"]`, { timeout: 15_000 });
      }
      const offline = page.locator(`#chat-log .msg[data-id="${id}"] .reply`);
      assert.match(await offline.locator('p').first().textContent(), /^I didn't quite understand that\. Try: "disk space"/);
      assert.equal(await offline.locator('em').textContent(), '(Ollama AI is offline — free-form questions need ollama run qwen2.5:3b)');
      assert.equal(await offline.locator('em code').textContent(), 'ollama run qwen2.5:3b');

      await page.click('#chat-lang [data-lang="ja"]');
      await waitForText(page, '#chat-log', GREETING_JA);
      await ask(page, 'ファンの音が気になる');
      await page.waitForFunction(() => document.querySelector('#chat-log .msg:last-child .reply')?.dataset.type === 'info', null, { timeout: 15_000 });
      assert.match(await lastReply(page).textContent(), /^うまく理解できませんでした。/);
      assert.equal(await lastReply(page).locator('em code').textContent(), 'ollama run qwen2.5:3b');

      await env.backend.call('save_settings', { language: 'ja' });
      await page.reload();
      await waitForShell(page);
      await page.waitForSelector('#ai-status[data-state="offline"]', { timeout: 15_000 });
      assert.match(await page.textContent('#ai-status .ai-pill'), /^AI オフライン$/);
      assert.match(await page.textContent('#ai-hint'), /ollama run qwen2\.5:3b/);
      await screenshot(page, 'assistant-offline-ja');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });
});
