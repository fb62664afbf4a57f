import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { openPage } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell } from './support/page.mjs';

const NOTICE = 'This page needs the address Tavro printed when it started.';

describe('browser-mode access', () => {
  const env = useBackendAndBrowser({ before, after });

  test('calls and the push stream are refused without the right token', async () => {
    const { origin, token } = env.backend;
    const wrong = token.replace(/./, (c) => (c === '0' ? '1' : '0'));
    const cases = [
      ['no token', {}],
      ['wrong token', { 'X-Tavro-Token': wrong }],
      ['short token', { 'X-Tavro-Token': token.slice(0, 16) }],
      ['empty token', { 'X-Tavro-Token': '' }],
    ];
    for (const [name, headers] of cases) {
      const call = await fetch(`${origin}/api/call`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...headers },
        body: JSON.stringify({ method: 'get_settings', args: [] }),
      });
      assert.equal(call.status, 403, `call, ${name}`);
      const events = await fetch(`${origin}/api/events`, { headers });
      assert.equal(events.status, 403, `events, ${name}`);
      await events.body?.cancel();
    }
    const good = await fetch(`${origin}/api/call`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tavro-Token': token },
      body: JSON.stringify({ method: 'get_settings', args: [] }),
    });
    assert.equal(good.status, 200);
    assert.equal((await good.json()).value.version, '1.1.0');
  });

  for (const [name, address] of [
    ['without a token', (b) => `${b.origin}/`],
    ['with a wrong token', (b) => `${b.origin}/#token=${'ab'.repeat(24)}`],
  ]) {
    test(`the page opened ${name} shows how to get in`, async () => {
      const { page, context } = await openPage(env.browser, env.backend.origin);
      try {
        await page.goto(address(env.backend));
        await page.waitForSelector('#access-notice');
        const text = await page.textContent('#access-notice');
        assert.ok(text.includes(NOTICE), text);
        assert.match(text, /Tavro の起動時に表示されたアドレス/);
        assert.equal(await page.locator('.sidebar').count(), 0);
      } finally {
        await context.close();
      }
    });
  }

  test('the token leaves the address bar and a reload still gets in', async () => {
    const { page, context } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      assert.equal(page.url(), `${env.backend.origin}/`);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('tavro.token')), env.backend.token);
      await page.reload();
      await waitForShell(page);
      assert.equal(await page.locator('#access-notice').count(), 0);
    } finally {
      await context.close();
    }
  });
});
