import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { journalFolder } from './events_journal.mjs';
import { openPage, screenshot } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// The Events section against the real backend reading journal files made from the fixtures.

async function openEvents(env, options) {
  const opened = await openPage(env.browser, env.backend.origin, options);
  await opened.page.goto(env.backend.url);
  await waitForShell(opened.page);
  await opened.page.click('.sidebar .nav-item[data-page="events"]');
  await opened.page.waitForSelector('#event-list');
  return opened;
}

const rowSources = (page) => page.$$eval('#event-list .event-row', (rows) => rows.map((r) => r.dataset.source));

describe('the Events section', () => {
  const env = useBackendAndBrowser(
    { before, after },
    {
      prepareHome: async (dirs) => ({
        TAVRO_TEST_JOURNAL_DIR: await journalFolder(join(dirs.home, '..', 'journal'), ['levels', 'crashes']),
      }),
    },
  );

  test('counts each level, lists the crashes apart, filters and shows the detail of an entry', async () => {
    const { page, context, problems } = await openEvents(env);
    try {
      // levels: 3 critical, 3 errors, 1 warning; crashes: the panic and a core dump (critical),
      // an out-of-memory kill (error), an oops and its trace line (warnings), all within the week.
      const counts = await page.$$eval('#level-counts .size-row', (rows) =>
        rows.map((r) => [r.dataset.level, r.querySelector('.level-count').textContent]),
      );
      assert.deepEqual(counts, [['1', '5'], ['2', '4'], ['3', '3']]);
      assert.equal(await page.textContent('#events-shown'), '12 of 12 shown');
      const kinds = await page.$$eval('#crash-list .crash-row', (rows) => rows.map((r) => r.dataset.kind));
      assert.deepEqual(kinds, ['kernel_fault', 'unclean_shutdown', 'oom_kill', 'kernel_fault', 'core_dump']);
      await waitForText(page, '#crash-list', 'The boot before this one ended without an orderly shutdown');

      // Only warnings: switch off critical and error.
      await page.click('.level-chip[data-level="1"]');
      await page.click('.level-chip[data-level="2"]');
      assert.deepEqual(await rowSources(page), ['pipewire', 'kernel', 'kernel']);
      await page.click('.level-chip[data-level="1"]');
      await page.click('.level-chip[data-level="2"]');

      await page.selectOption('#events-source', 'NetworkManager');
      assert.deepEqual(await rowSources(page), ['NetworkManager']);
      await page.selectOption('#events-source', '');

      await page.fill('#events-search', 'no screens');
      assert.deepEqual(await rowSources(page), ['Xorg']);
      await page.click('#event-list .event-head');
      await page.waitForSelector('#event-list .event-row.is-open .event-detail');
      await waitForText(page, '.event-detail', 'The display server reported a problem');
      await waitForText(page, '.event-facts', 'crit');
      await screenshot(page, 'events-dark-en');

      await page.fill('#events-search', 'nothing like this');
      await waitForText(page, '#events-empty', 'No entry matches the filters.');

      // A day back, the line of two days ago drops out; the crashes are all of the last day.
      await page.fill('#events-search', '');
      await page.selectOption('#events-range', '24');
      await waitForText(page, '#events-shown', '11 of 11 shown');
      assert.equal(await page.$$eval('#crash-list .crash-row', (rows) => rows.length), 5);
      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  test('reads in Japanese and the light theme', async () => {
    await env.backend.call('save_settings', { theme: 'light', language: 'ja' });
    const { page, context, problems } = await openEvents(env, { colorScheme: 'light' });
    try {
      await waitForText(page, '#crashes-card', 'クラッシュと異常なシャットダウン');
      await waitForText(page, '#level-counts', '重大');
      await page.click('#event-list .event-head');
      await waitForText(page, '.event-detail', 'よくある意味');
      await screenshot(page, 'events-light-ja');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { theme: 'dark', language: 'en' });
    }
  });

  test("the page's own uncaught errors reach logs/js-errors.log", async () => {
    const { page, context } = await openEvents(env);
    try {
      await page.evaluate(() => setTimeout(() => { throw new Error('e2e-page-fault'); }));
      const file = join(env.backend.dirs.data, 'logs', 'js-errors.log');
      let text = '';
      for (let i = 0; i < 200 && !text.includes('e2e-page-fault'); i++) {
        text = await readFile(file, 'utf8').catch(() => '');
        if (!text.includes('e2e-page-fault')) await page.waitForTimeout(50);
      }
      assert.match(text, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \{"message":"Uncaught Error: e2e-page-fault"/m);
    } finally {
      await context.close();
    }
  });

  test('the dashboard shows the morning briefing until it is dismissed', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await page.click('.sidebar .nav-item[data-page="overview"]');
      // The night's critical events: the kernel's emergency line, smartd, Xorg, the panic and the core dump.
      await waitForText(page, '#briefing-card', '5 critical event(s) in the last 12 h — check Events.');

      // The Japanese page says the same sentence in Japanese, with the same figures.
      await env.backend.call('save_settings', { language: 'ja' });
      try {
        await page.reload();
        await waitForShell(page);
        await page.click('.sidebar .nav-item[data-page="overview"]');
        await waitForText(page, '#briefing-card', '過去 12 時間に重大なイベントが 5 件あります。「イベント」で確認してください。');
        assert.doesNotMatch(await page.textContent('#briefing-card .briefing-highlights'), /[A-Za-z]/);
      } finally {
        await env.backend.call('save_settings', { language: 'en' });
      }
      await page.reload();
      await waitForShell(page);
      await page.click('.sidebar .nav-item[data-page="overview"]');
      await waitForText(page, '#briefing-card', '5 critical event(s) in the last 12 h — check Events.');
      await page.click('#briefing-dismiss');
      await page.waitForSelector('#briefing-card', { state: 'detached' });
      assert.equal((await env.backend.call('get_briefing')).reason, 'already_shown_today');
      await page.reload();
      await waitForShell(page);
      await page.waitForSelector('#scan-full');
      assert.equal(await page.locator('#briefing-card').count(), 0);
      assert.equal((await env.backend.call('get_briefing', true, false)).available, true);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });
});
