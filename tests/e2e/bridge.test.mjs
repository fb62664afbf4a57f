import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// Three calls at once: a result, a failure of the native side, and a second result.
const THREE_CALLS = () =>
  Promise.allSettled([
    window.AgentAPI.get_settings(),
    window.AgentAPI.no_such_method(1, 'two'),
    window.AgentAPI.save_settings({ show_notifications: 'false' }),
  ]).then((results) =>
    results.map((r) => (r.status === 'fulfilled' ? { value: r.value } : { error: r.reason.message })),
  );

function checkThreeCalls(results) {
  assert.equal(results[0].value?.version, '1.1.0');
  assert.equal(results[1].error, 'Unknown method: no_such_method');
  assert.deepEqual(results[2], { value: { ok: true } });
}

describe('the bridge shim', () => {
  const env = useBackendAndBrowser({ before, after });

  test('in browser mode, AgentAPI resolves with results and rejects with the native message', async () => {
    const { page, context } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      checkThreeCalls(await page.evaluate(THREE_CALLS));
      assert.equal((await env.backend.call('get_settings')).show_notifications, 'false');
      // AgentAPI itself is not a promise, so awaiting it gives it back.
      assert.equal(await page.evaluate(async () => (await window.AgentAPI) === window.AgentAPI), true);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { show_notifications: 'true' });
    }
  });

  test('inside the desktop window, calls go through the script message handler', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    const streams = [];
    page.on('request', (r) => r.url().endsWith('/api/events') && streams.push(r.url()));
    try {
      // Stands in for the WebKit handler: forwards each message to the facade and answers
      // through window.__tavro.reply, later calls first, as a busy native side may.
      await context.addInitScript(({ token }) => {
        window.webkit = {
          messageHandlers: {
            tavro: {
              postMessage(text) {
                const { id, method, args } = JSON.parse(text);
                fetch('/api/call', {
                  method: 'POST',
                  headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': token },
                  body: JSON.stringify({ method, args }),
                })
                  .then((r) => r.json())
                  .then((b) => setTimeout(() => window.__tavro.reply(id, b.ok, b.ok ? b.value : b.error), 300 / id));
              },
            },
          },
        };
      }, { token: env.backend.token });
      // No token in the address: the desktop window needs none.
      await page.goto(`${env.backend.origin}/`);
      await waitForShell(page);
      await waitForText(page, '.version', 'v1.1.0');
      assert.equal(await page.locator('#access-notice').count(), 0);
      checkThreeCalls(await page.evaluate(THREE_CALLS));
      assert.deepEqual(streams, [], 'the desktop page opened the browser-mode push stream');
      // Pushes arrive as plain calls of the global functions.
      await page.evaluate(() => window.showPage('monitor'));
      assert.equal(await page.textContent('#page-title'), 'Monitor');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { show_notifications: 'true' });
    }
  });

  test('the push stream copes with any framing and comes back after it ends', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      let served = 0;
      await page.route('**/api/events', async (route) => {
        served += 1;
        if (served > 1) return route.continue();
        await route.fulfill({
          status: 200,
          contentType: 'text/event-stream',
          body:
            ': keep-alive\n\n' +
            'event: ignored\nid: 7\ndata:{"fn":"showPage","arg":"events"}\n\n' +
            'data: not json\n\n' +
            'data: {"fn":"showPage",\r\ndata: "arg":"history"}\r\n\r\n' +
            ': closing\r\n',
        });
      });
      await page.goto(env.backend.url);
      await waitForText(page, '#page-title', 'History');
      // The stream ended: the page says so, then connects again on its own.
      await page.waitForSelector('#bridge-status[data-state="reconnecting"]');
      await waitForShell(page);
      assert.equal(served, 2);
      await env.backend.push('showPage', 'storage');
      await waitForText(page, '#page-title', 'Storage');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });
});
