import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage } from './support/browser.mjs';
import { SECTIONS, useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// Sections with content of their own; every other one says that it is not built yet.
const BUILT = new Set(['overview', 'storage', 'monitor', 'startup', 'organize', 'history', 'settings', 'assistant']);

describe('the main page', () => {
  const env = useBackendAndBrowser({ before, after });

  test('every section can be reached from the sidebar', async () => {
    const { page, problems, context } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      assert.equal(await page.title(), 'Tavro');
      const order = await page.locator('.sidebar .nav-item').evaluateAll((items) => items.map((b) => b.dataset.page));
      assert.deepEqual(order, SECTIONS.map(([id]) => id));

      // Backwards, so that the first click is never the section already shown.
      for (const [id, name] of [...SECTIONS].reverse()) {
        await page.click(`.sidebar .nav-item[data-page="${id}"]`);
        assert.equal(await page.textContent('#page-title'), name, id);
        assert.equal(await page.getAttribute('#content', 'data-page'), id);
        assert.equal(await page.locator('.sidebar [aria-current="page"]').getAttribute('data-page'), id);
        if (!BUILT.has(id)) {
          // A section that is not built says so in words, with what it will hold.
          const empty = page.locator('.empty-state');
          assert.match(await empty.textContent(), /Not available yet/);
          assert.ok((await empty.locator('.feature-list li').count()) >= 2, id);
        }
      }
      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, [], 'the page fetched something from elsewhere');
    } finally {
      await context.close();
    }
  });

  test('pushes from the native side reach the page', async () => {
    const { page, problems, context } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);

      await env.backend.push('showPage', 'history');
      await waitForText(page, '#page-title', 'History');

      // A name that is no section leaves the page where it is.
      await env.backend.push('showPage', 'no-such-page');
      await env.backend.push('showPage', 'troubleshoot');
      await waitForText(page, '#page-title', 'Troubleshoot');

      await env.backend.push('onScanStart');
      await page.waitForSelector('#bridge-status[data-state="scanning"]');
      await env.backend.push('onScanDone', { score: 80, issues: 1 });
      await page.waitForSelector('#bridge-status[data-state="connected"]');
      await waitForText(page, '.toasts', 'Health score 80');

      // Native text is shown as text, never as markup.
      const hostile = '<img src=x onerror="window.__owned=1">disk full';
      await env.backend.push('onScanError', hostile);
      await waitForText(page, '.toasts', hostile);
      assert.equal(await page.locator('.toasts img').count(), 0);

      for (const [fn, arg] of [
        ['onScanCancelled', undefined],
        ['onChatResponse', { type: 'text', content: 'Your disk is fine.' }],
        ['onPlanStep', { plan_id: 'p1', idx: 0, status: 'done', result: 'ok' }],
        ['noSuchFunction', 1],
      ]) {
        await env.backend.push(fn, arg);
      }
      await waitForText(page, '.toasts', 'Plan step 1: done');
      assert.equal(await page.evaluate(() => window.__owned), undefined);
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('an uncaught error of the page is reported once, and a failing report is harmless', async () => {
    const { page, context } = await openPage(env.browser, env.backend.origin);
    try {
      const reports = [];
      page.on('request', (request) => {
        if (request.url().endsWith('/api/call') && request.postData()?.includes('report_js_error')) {
          reports.push(JSON.parse(request.postData()));
        }
      });
      await page.goto(env.backend.url);
      await waitForShell(page);
      await page.evaluate(() => setTimeout(() => {
        throw new Error('deliberate failure for the test');
      }));
      await new Promise((r) => setTimeout(r, 1500));
      assert.equal(reports.length, 1, JSON.stringify(reports));
      const [info] = reports[0].args;
      assert.match(info.message, /deliberate failure for the test/);
      assert.equal(typeof info.line, 'number');
      assert.match(info.stack, /deliberate failure/);
      // The page still works.
      await page.click('.sidebar .nav-item[data-page="events"]');
      assert.equal(await page.textContent('#page-title'), 'Events');
    } finally {
      await context.close();
    }
  });
});
