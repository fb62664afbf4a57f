import assert from 'node:assert/strict';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { journalFolder } from './events_journal.mjs';
import { openPage, screenshot } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// The Troubleshoot section against the real backend: the journal's crashes become issues, a fix
// runs only after it is confirmed, and the action log shows it. The log viewer that the fix
// opens is a stand-in that records its start.

async function prepare(dirs) {
  const bin = join(dirs.home, '..', 'fake-bin');
  await mkdir(bin, { recursive: true });
  const script = join(bin, 'gnome-logs');
  await writeFile(script, `#!/bin/sh\necho started >> '${join(dirs.home, '..', 'gnome-logs.started')}'\n`);
  await chmod(script, 0o755);
  return {
    PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
    TAVRO_TEST_JOURNAL_DIR: await journalFolder(join(dirs.home, '..', 'journal'), ['levels', 'crashes']),
  };
}

async function openTroubleshoot(env, options) {
  const opened = await openPage(env.browser, env.backend.origin, options);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="troubleshoot"]');
  await opened.page.waitForSelector('#troubleshoot-run');
  return opened;
}

async function started(env) {
  const file = join(env.backend.dirs.home, '..', 'gnome-logs.started');
  return readFile(file, 'utf8').catch(() => '');
}

describe('the Troubleshoot section', () => {
  const env = useBackendAndBrowser({ before, after }, { prepareHome: prepare });

  test('finds the crashes, confirms a fix before it runs, and logs it', async () => {
    const { page, context, problems } = await openTroubleshoot(env);
    try {
      await page.click('#troubleshoot-run');
      await page.waitForSelector('#diag-issues');
      const ids = await page.$$eval('#diag-issues .diag-issue', (rows) => rows.map((r) => r.dataset.issue));
      // The panic and the oops, one unclean end, and the kernel's errors (the machine's own
      // load may add figures of its own, which are not checked here).
      for (const id of ['bsod_detected', 'unexpected_shutdown', 'frequent_errors_kernel']) assert.ok(ids.includes(id), `${id} in ${ids}`);
      assert.ok(ids.indexOf('bsod_detected') < ids.indexOf('unexpected_shutdown'));
      await waitForText(page, '#troubleshoot-basis', 'journal event(s) looked at');
      await waitForText(page, '[data-issue="bsod_detected"]', '2 kernel crash (oops or panic) event(s) detected');
      // No updater and no pkexec here: those fixes are not offered, and the page says why.
      await waitForText(page, '[data-issue="bsod_detected"] .diag-left-out', 'No software updater is installed');
      assert.equal(await page.$$eval('[data-issue="bsod_detected"] .diag-action', (b) => b.map((x) => x.dataset.action).join()), 'open_event_viewer');
      await screenshot(page, 'troubleshoot-dark-en');

      // Declined: nothing runs and nothing is logged.
      await page.click('[data-issue="bsod_detected"] .diag-action[data-action="open_event_viewer"]');
      await page.waitForSelector('#confirm-dialog');
      await waitForText(page, '#confirm-dialog', "Opens the desktop's log viewer. Read-only.");
      await page.click('#confirm-dialog [data-answer="no"]');
      assert.deepEqual(await env.backend.call('get_action_log'), []);

      await page.click('[data-issue="bsod_detected"] .diag-action[data-action="open_event_viewer"]');
      await page.click('#confirm-dialog [data-answer="yes"]');
      await page.waitForSelector('#action-log .action-log-row[data-action="open_event_viewer"][data-ok="true"]');
      const log = await env.backend.call('get_action_log');
      assert.equal(log.length, 1);
      assert.deepEqual(log[0].result, { ok: true, action: 'opened_event_viewer' });
      for (let i = 0; i < 200 && !(await started(env)); i++) await page.waitForTimeout(25);
      assert.equal(await started(env), 'started\n');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('"run diagnostics" in the chat opens Troubleshoot with the checks under way', async () => {
    const { page, context, problems } = await openTroubleshoot(env);
    try {
      await page.click('.sidebar .nav-item[data-page="assistant"]');
      // The composer takes a message once the greeting has come back.
      await page.waitForSelector('#chat-log .msg[data-role="assistant"]');
      await page.fill('#chat-input', 'run diagnostics');
      await page.press('#chat-input', 'Enter');
      await waitForText(page, '#page-title', 'Troubleshoot');
      await page.waitForSelector('#diag-issues [data-issue="unexpected_shutdown"]');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('reads in Japanese and the light theme', async () => {
    await env.backend.call('save_settings', { theme: 'light', language: 'ja' });
    const { page, context, problems } = await openTroubleshoot(env, { colorScheme: 'light' });
    try {
      await waitForText(page, '#troubleshoot-run', '診断を実行');
      await page.click('#troubleshoot-run');
      await waitForText(page, '[data-issue="unexpected_shutdown"]', '予期しないシャットダウンが1件検出');
      await waitForText(page, '#action-log', 'open_event_viewer');
      await screenshot(page, 'troubleshoot-light-ja');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { theme: 'dark', language: 'en' });
    }
  });
});
