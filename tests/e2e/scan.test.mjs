import assert from 'node:assert/strict';
import { access, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { messyHome, LOOSE_EXTENSIONS, DUPLICATE_NAMES } from './support/home.mjs';
import { openPage, screenshot as save } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// A scan from the page against the real backend: progress, result, the sections that show
// it, the history with its detail, report and deletion.

const LABELS = {
  100: ['Excellent', '優秀'],
  80: ['Very Good', 'とても良い'],
  60: ['Good', '良好'],
  40: ['Fair', '普通'],
  20: ['Poor', '悪い'],
  0: ['Critical', '危険'],
};

const LOOSE = DUPLICATE_NAMES.length + LOOSE_EXTENSIONS.length;
const TYPES = LOOSE_EXTENSIONS.length + 1;
const ORGANIZE_EN = `Downloads has ${LOOSE} loose files (${TYPES} types) — consider organizing`;
const ORGANIZE_JA = `ダウンロードに ${LOOSE} 個のファイル（${TYPES}種類）— 整理を推奨`;

// Records, from inside the page, every mode in which the scan progress was shown, so that a
// scan that ends quickly still leaves a trace of its progress state.
async function watchProgress(page) {
  await page.evaluate(() => {
    window.__modes = [];
    const seen = () => {
      const node = document.getElementById('scan-progress');
      if (node && window.__modes.at(-1) !== node.dataset.mode) window.__modes.push(node.dataset.mode);
    };
    new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, attributes: true });
  });
}

function countCalls(page, method) {
  const calls = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/api/call') && r.postDataJSON()?.method === method) calls.push(r.postDataJSON().args);
  });
  return calls;
}

// Without the notices of earlier steps, which would cover what the picture is for.
async function screenshot(page, name) {
  await page.evaluate(() => document.querySelector('.toasts')?.replaceChildren());
  return save(page, name);
}

async function go(page, id, title) {
  await page.click(`.sidebar .nav-item[data-page="${id}"]`);
  await waitForText(page, '#page-title', title);
}

// Language and theme through the Settings section, as a user would; the scan result stays.
async function applyLook(page, theme, language) {
  await page.click('.sidebar .nav-item[data-page="settings"]');
  await page.waitForSelector('#settings-save');
  await page.check(`#setting-theme-${theme}`);
  await page.check(`#setting-language-${language}`);
  if (!(await page.isDisabled('#settings-save'))) {
    await page.click('#settings-save');
    await page.waitForSelector('#settings-save-status.tone-success');
  }
  await page.click('.sidebar .nav-item[data-page="overview"]');
  await page.waitForSelector('#scan-results');
}

// While this file exists the backend holds a scan at its first progress step, so that the page
// is seen polling the progress of a scan that would otherwise end before the first poll.
let scanHold = '';
async function heldHome(dirs) {
  scanHold = join(dirs.home, '..', 'scan-hold');
  return { ...((await messyHome(dirs)) ?? {}), TAVRO_TEST_SCAN_HOLD: scanHold };
}

async function until(check, what, timeout = 30_000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('scanning from the page', () => {
  const env = useBackendAndBrowser({ before, after }, { prepareHome: heldHome });

  test('a full scan: progress, score, issues, sections, history, detail, report and deletion', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      const polls = countCalls(page, 'get_scan_progress');
      const starts = countCalls(page, 'start_scan');
      await page.goto(env.backend.url);
      await waitForShell(page);
      await page.waitForSelector('#last-scan[data-state="none"]');

      await watchProgress(page);
      await writeFile(scanHold, '');
      await page.click('#scan-full');
      await until(() => polls.length >= 1, 'the page to ask for the progress');
      await rm(scanHold);
      await page.waitForSelector('#scan-results', { timeout: 60_000 });
      assert.deepEqual(starts, [[false]]);
      assert.deepEqual(await page.evaluate(() => window.__modes), ['determinate']);
      assert.equal(await page.isDisabled('#scan-full'), false);

      const [entry] = await env.backend.call('get_history');
      assert.equal(entry.status, 'completed');
      assert.equal(await page.textContent('#score-value'), String(entry.score));
      assert.equal(await page.textContent('#score-label'), LABELS[entry.score][0]);
      assert.equal(await page.getAttribute('#scan-results', 'data-scan-id'), entry.id);

      const organize = page.locator('.issue[data-page="organize"]');
      assert.equal((await organize.textContent()).includes(ORGANIZE_EN), true, await organize.textContent());
      assert.equal(await organize.getAttribute('data-sev'), 'info');
      const slow = page.locator('.issue[data-page="startup"]');
      assert.match(await slow.textContent(), /^\d+ personal startup apps may slow boot time/);
      assert.equal(await slow.getAttribute('data-sev'), 'warning');
      assert.ok(entry.score <= 80, `score ${entry.score} with the start-up issue`);
      assert.match(await page.textContent('#metric-dupes'), /2 MB/);
      assert.match(await page.textContent('#metric-dupes'), /1 group/);
      const record = JSON.parse((await env.backend.call('get_scan_detail', entry.id)).data_json);
      assert.equal(
        await page.textContent('#metric-startup .metric-sub'),
        `${record.personal_apps.length} personal · ${record.it_apps.length} IT-managed`,
      );
      assert.ok((await page.locator('#process-list li').count()) >= 1);
      await screenshot(page, 'scan-dashboard-dark-en');

      // Storage: the pip cache among the temp items, the three copies as one group.
      await go(page, 'storage', 'Storage');
      await waitForText(page, '#temp-list', 'pip cache');
      assert.equal(await page.locator('#temp-list li').count(), 1);
      const group = page.locator('#dupe-list .dupe-group');
      assert.equal(await group.count(), 1);
      assert.match(await group.textContent(), /3 copies/);
      assert.match(await group.textContent(), /2 MB saveable/);
      assert.equal(await group.locator('.dupe-paths li').count(), 3);
      await screenshot(page, 'scan-storage');

      await go(page, 'startup', 'Startup');
      const spotify = page.locator('.startup-row', { hasText: 'Spotify' });
      const teams = page.locator('.startup-row', { hasText: 'Microsoft Teams' });
      assert.equal(await spotify.locator('.badge').textContent(), 'Personal');
      assert.equal(await teams.locator('.badge').textContent(), 'IT-managed');
      assert.equal(await page.textContent('#startup-personal .metric-value'), String(record.personal_apps.length));
      assert.equal(await page.textContent('#startup-it .metric-value'), String(record.it_apps.length));
      await screenshot(page, 'scan-startup');

      // Coming back keeps the result; an issue leads to the section that deals with it.
      await go(page, 'overview', 'Dashboard');
      await page.waitForSelector('#scan-results');
      await page.click('.issue[data-page="organize"]');
      await waitForText(page, '#page-title', 'Organizer');

      // History: the completed entry, its detail and its report.
      await go(page, 'history', 'History');
      const row = page.locator(`.history-row[data-id="${entry.id}"]`);
      await row.waitFor();
      assert.equal(await page.locator('.history-row').count(), 1);
      assert.equal(await row.locator('.status-badge').textContent(), 'Completed');
      assert.equal(await row.locator('.history-score strong').textContent(), String(entry.score));
      assert.match(await row.locator('.history-summary').textContent(), /Dupes=2 MB/);
      await screenshot(page, 'scan-history');

      await row.locator('[data-action="details"]').click();
      const detail = page.locator('#scan-detail');
      await detail.waitFor();
      const figures = await detail.locator('#detail-figures').textContent();
      assert.match(figures, /2 MB in 1 group/);
      assert.match(figures, /500 KB in 1 location/);
      assert.match(figures, new RegExp(`${entry.score} / 100`));
      await screenshot(page, 'scan-history-detail');
      await page.keyboard.press('Escape');
      await detail.waitFor({ state: 'detached' });

      const reportCalls = countCalls(page, 'open_report');
      await row.locator('[data-action="report"]').click();
      const frame = page.frameLocator('#report-frame');
      await frame.locator('h1').waitFor();
      assert.match(await frame.locator('body').textContent(), /Report/);
      assert.deepEqual(reportCalls, [[`file://${encodeURI(entry.report_path)}`]]);
      assert.equal(await page.getAttribute('#report-frame', 'sandbox'), 'allow-scripts');
      assert.equal(await page.textContent('#report-back'), '← Back to Tavro');
      await screenshot(page, 'scan-report-overlay');
      await page.click('#report-back');
      await page.waitForSelector('#report-overlay', { state: 'detached' });
      assert.equal(await page.textContent('#page-title'), 'History');
      await row.waitFor();

      // Deleting asks first; saying no keeps the entry.
      await row.locator('[data-action="delete"]').click();
      await page.click('#confirm-dialog [data-answer="no"]');
      assert.equal((await env.backend.call('get_history')).length, 1);
      await row.locator('[data-action="delete"]').click();
      await page.click('#confirm-dialog [data-answer="yes"]');
      await page.waitForSelector('#history-empty');
      assert.deepEqual(await env.backend.call('get_history'), []);
      await access(entry.report_path); // the report file stays

      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });

  test('a quick scan, one started elsewhere, and a refused start', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin, { colorScheme: 'light' });
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await watchProgress(page);
      await page.click('#scan-quick');
      await page.waitForSelector('#scan-results', { timeout: 60_000 });
      assert.deepEqual(await page.evaluate(() => window.__modes), ['indeterminate']);
      const quick = await page.getAttribute('#scan-results', 'data-scan-id');
      assert.match(await page.textContent('#metric-dupes'), /Not searched in a quick scan/);
      assert.match(await page.textContent('#issue-list'), new RegExp(ORGANIZE_EN.replace(/[()]/g, '\\$&')));
      await go(page, 'storage', 'Storage');
      await waitForText(page, '#storage-dupes', 'quick scan');
      // Its history entry does not claim that Downloads holds no duplicates.
      await go(page, 'history', 'History');
      await page.locator(`.history-row[data-id="${quick}"] [data-action="details"]`).click();
      await page.waitForSelector('#scan-detail #detail-figures');
      const quickFigures = await page.textContent('#detail-figures');
      assert.match(quickFigures, /Not searched in a quick scan/);
      assert.doesNotMatch(quickFigures, /in 0 group/);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#scan-detail', { state: 'detached' });

      // Started by the tray or the schedule: the page follows it through the pushes.
      await go(page, 'overview', 'Dashboard');
      await env.backend.call('start_scan', false);
      await page.waitForFunction((id) => {
        const node = document.getElementById('scan-results');
        return node && node.dataset.scanId !== id;
      }, quick, { timeout: 60_000 });
      const [newest] = await env.backend.call('get_history');
      assert.equal(await page.getAttribute('#scan-results', 'data-scan-id'), newest.id);

      // A start refused because another scan runs is said plainly.
      await page.route('**/api/call', async (route) => {
        if (route.request().postDataJSON()?.method === 'start_scan') {
          await route.fulfill({ contentType: 'application/json', body: '{"ok":true,"value":{"ok":false,"reason":"already scanning"}}' });
        } else {
          await route.continue();
        }
      });
      await page.click('#scan-quick');
      await waitForText(page, '.toasts', 'A scan is already running');
      await page.unroute('**/api/call');
      // The page then follows that scan, finds none running and settles again.
      await page.waitForSelector('#scan-full:not([disabled])', { timeout: 10_000 });
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('a scan started elsewhere shows its percentage, and Cancel asks the native side', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      // The figures of a long duplicate search; everything else is the real backend.
      await page.route('**/api/call', async (route) => {
        if (route.request().postDataJSON()?.method === 'get_scan_progress') {
          await route.fulfill({ contentType: 'application/json', body: '{"ok":true,"value":{"scanning":true,"pct":42,"done":600,"total":1432}}' });
        } else {
          await route.continue();
        }
      });
      const cancels = countCalls(page, 'cancel_scan');
      await env.backend.push('onScanStart');
      await page.waitForSelector('#scan-progress[data-mode="determinate"]');
      await waitForText(page, '#scan-pct', '42%');
      await waitForText(page, '#scan-progress', '600 of 1,432 files');
      assert.equal(await page.getAttribute('#scan-progress', 'aria-valuenow'), '42');
      assert.equal(await page.isDisabled('#scan-full'), true);
      assert.equal(await page.getAttribute('#bridge-status', 'data-state'), 'scanning');
      await screenshot(page, 'scan-progress');
      await page.click('#scan-cancel');
      await waitForText(page, '#scan-cancel', 'Cancelling');
      assert.equal(cancels.length, 1);
      await env.backend.push('onScanCancelled');
      await page.waitForSelector('#scan-outcome[data-outcome="cancelled"]');
      assert.equal(await page.isDisabled('#scan-full'), false);

      // A failure is shown as text, in place.
      await env.backend.push('onScanStart');
      await page.waitForSelector('#scan-progress');
      await env.backend.push('onScanError', '<b>disk</b> could not be read');
      await waitForText(page, '#scan-outcome[data-outcome="error"]', '<b>disk</b> could not be read');
      await page.unroute('**/api/call');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
    }
  });

  test('after a reload the dashboard shows the newest completed scan, in both looks and languages', async () => {
    const { page, context, problems } = await openPage(env.browser, env.backend.origin);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      const [newest] = (await env.backend.call('get_history')).filter((r) => r.status === 'completed');
      const last = page.locator('#last-scan[data-state="history"]');
      await last.waitFor();
      assert.equal(await last.getAttribute('data-scan-id'), newest.id);
      assert.match(await last.textContent(), new RegExp(newest.summary.replace(/[|()]/g, '\\$&')));
      assert.match(await last.textContent(), new RegExp(LABELS[newest.score][0]));

      await page.click('#scan-full');
      await page.waitForSelector('#scan-results', { timeout: 60_000 });
      const [entry] = await env.backend.call('get_history');
      for (const [theme, language] of [['light', 'ja'], ['dark', 'ja'], ['light', 'en']]) {
        await applyLook(page, theme, language);
        if (language === 'ja') {
          assert.equal(await page.textContent('#score-label'), LABELS[entry.score][1]);
          await waitForText(page, '#issue-list', ORGANIZE_JA);
        } else {
          assert.equal(await page.textContent('#score-label'), LABELS[entry.score][0]);
        }
        await screenshot(page, `scan-dashboard-${theme}-${language}`);
      }
      await go(page, 'startup', 'Startup');
      await screenshot(page, 'scan-startup-light');
      await go(page, 'history', 'History');
      await page.waitForSelector('#history-list');
      await screenshot(page, 'scan-history-light');
      assert.deepEqual(problems.errors, []);
    } finally {
      await context.close();
      await env.backend.call('save_settings', { language: 'en', theme: 'system' });
    }
  });
});
