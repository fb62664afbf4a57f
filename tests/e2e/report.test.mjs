import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { screenshot } from './support/browser.mjs';
import { useBackendAndBrowser } from './support/page.mjs';

// The report file itself, opened from disk in the browser as a user would open it: its layout
// and its language toggle, which remembers the mode from one report to the next.

async function completedReports(backend, count, timeout = 60_000) {
  const end = Date.now() + timeout;
  for (;;) {
    const rows = (await backend.call('get_history')).filter((r) => r.status === 'completed');
    if (rows.length >= count) return rows.map((r) => r.report_path).reverse();
    if (Date.now() > end) throw new Error(`timed out waiting for ${count} completed scans`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// A scan's history entry is completed a moment before its job lets go of the running flag.
async function idle(backend, timeout = 60_000) {
  const end = Date.now() + timeout;
  while ((await backend.call('get_scan_progress')).scanning) {
    if (Date.now() > end) throw new Error('timed out waiting for the running scan to end');
    await new Promise((r) => setTimeout(r, 50));
  }
}

// What the page shows: the language mode, the active buttons, and whether English and
// Japanese texts are displayed.
function looks(page) {
  return page.evaluate(() => {
    const shown = (sel) => getComputedStyle(document.querySelector(sel)).display !== 'none';
    return {
      lang: document.documentElement.dataset.lang,
      active: [...document.querySelectorAll('.toggle button.active')].map((b) => b.id),
      en: shown('.tile-label .en'),
      ja: shown('.tile-label .ja'),
    };
  });
}

function tileColumns(page) {
  return page.evaluate(() => getComputedStyle(document.querySelector('.tiles')).gridTemplateColumns.split(' ').length);
}

describe('the HTML report', () => {
  const env = useBackendAndBrowser({ before, after });

  test('layout, the language toggle and the mode kept for the next report', async () => {
    for (let i = 1; i <= 2; i++) {
      await idle(env.backend);
      assert.deepEqual(await env.backend.call('start_scan', true), { ok: true });
      await completedReports(env.backend, i);
    }
    const [first, second] = await completedReports(env.backend, 2);
    assert.notEqual(first, second);

    const context = await env.browser.newContext({ viewport: { width: 1400, height: 900 }, colorScheme: 'light' });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(pathToFileURL(first).href);

      // At most 980 px wide and centred, 14 px text.
      const body = await page.evaluate(() => {
        const r = document.body.getBoundingClientRect();
        return { width: r.width, left: r.left, right: innerWidth - r.right, font: getComputedStyle(document.body).fontSize };
      });
      assert.equal(body.width, 980);
      assert.ok(Math.abs(body.left - body.right) <= 1, `centred: ${body.left} / ${body.right}`);
      assert.equal(body.font, '14px');
      assert.equal(await tileColumns(page), 3);
      // Below 600 px the tiles fall to two columns; at 600 they do not yet.
      await page.setViewportSize({ width: 600, height: 900 });
      assert.equal(await tileColumns(page), 3);
      await page.setViewportSize({ width: 599, height: 900 });
      assert.equal(await tileColumns(page), 2);
      await page.setViewportSize({ width: 1400, height: 900 });

      assert.deepEqual(await looks(page), { lang: 'both', active: ['btn-both'], en: true, ja: true });
      await page.click('#btn-ja');
      assert.deepEqual(await looks(page), { lang: 'ja', active: ['btn-ja'], en: false, ja: true });
      await screenshot(page, 'report-ja');

      // Another report opens in the mode last chosen.
      await page.goto(pathToFileURL(second).href);
      assert.deepEqual(await looks(page), { lang: 'ja', active: ['btn-ja'], en: false, ja: true });
      await page.click('#btn-en');
      assert.deepEqual(await looks(page), { lang: 'en', active: ['btn-en'], en: true, ja: false });
      await page.goto(pathToFileURL(first).href);
      assert.deepEqual(await looks(page), { lang: 'en', active: ['btn-en'], en: true, ja: false });

      // A stored value that is no mode shows both languages.
      await page.evaluate(() => localStorage.setItem('dovrakel-lang', 'fr'));
      await page.reload();
      assert.deepEqual(await looks(page), { lang: 'both', active: ['btn-both'], en: true, ja: true });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
