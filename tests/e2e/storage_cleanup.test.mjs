import assert from 'node:assert/strict';
import { mkdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { mkdir as makeDir } from 'node:fs/promises';
import { ARTIFACTS, openPage } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// Storage, Startup and Privacy & Security against the real backend: the temp cleanup from
// preview to freed total, the treemap, a start-up entry switched off and on again.

const KB = 1024;
const TALL = { width: 1280, height: 1700 };

// The whole section, not only what fits the window: these are for a person to look at.
async function screenshot(page, name) {
  await makeDir(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`), fullPage: true });
}
// Odd bytes on purpose, so that "restored" means byte for byte.
const SYNC_ENTRY = '[Desktop Entry]\r\nType=Application\r\nName=Sync Tool\r\nExec=sync-tool --tray\r\nComment=日本語\r\n';

async function prepareHome(dirs) {
  for (let i = 0; i < 4; i++) {
    const dir = join(dirs.xdgCache, 'pip', 'wheels', `w${i}`);
    await mkdir(dir, { recursive: true });
    await writeFile(join(dir, 'pkg.whl'), Buffer.alloc(25 * KB, 1));
  }
  await mkdir(join(dirs.home, 'Videos'), { recursive: true });
  await writeFile(join(dirs.home, 'Videos', 'clip.mp4'), Buffer.alloc(300 * KB, 2));
  await mkdir(join(dirs.home, 'Projects', 'app', 'src'), { recursive: true });
  await writeFile(join(dirs.home, 'Projects', 'app', 'src', 'main.ts'), Buffer.alloc(120 * KB, 3));
  await writeFile(join(dirs.home, 'Projects', 'notes.md'), Buffer.alloc(40 * KB, 4));
  await mkdir(join(dirs.home, 'Downloads'), { recursive: true });
  await writeFile(join(dirs.home, 'Downloads', 'setup.iso'), Buffer.alloc(10 * KB, 5));
  await mkdir(join(dirs.xdgConfig, 'autostart'), { recursive: true });
  await writeFile(join(dirs.xdgConfig, 'autostart', 'sync.desktop'), SYNC_ENTRY);
  // The shared temp folder of this run: never the machine's own /tmp.
  await mkdir(join(dirs.home, 'tmp'), { recursive: true });
  return { TMPDIR: join(dirs.home, 'tmp') };
}

describe('storage, startup and privacy', () => {
  const env = useBackendAndBrowser({ before, after }, { prepareHome });

  test('temp cleanup: preview, confirm with count and total, per-item results, figure gone', async () => {
    const { page, problems, context } = await openPage(env.browser, env.backend.origin, { viewport: TALL });
    await page.goto(env.backend.url);
    await waitForShell(page);
    await page.click('.sidebar .nav-item[data-page="storage"]');
    await waitForText(page, '#temp-list', 'pip cache');
    await page.waitForSelector('#treemap .treemap-tile');
    await page.waitForSelector('#type-legend li');
    await page.waitForSelector('#aging-chart');
    await screenshot(page, 'storage-dark-en');

    // The treemap opens a folder on a click and goes back up.
    const tiles = page.locator('#treemap .treemap-tile');
    assert.equal(await tiles.first().getAttribute('data-path'), join(env.backend.dirs.home, 'Videos'));
    await page.click(`.treemap-tile[data-path="${join(env.backend.dirs.home, 'Projects')}"]`);
    await waitForText(page, '#treemap-path', 'Projects');
    await page.waitForSelector(`.treemap-tile[data-path="${join(env.backend.dirs.home, 'Projects', 'app')}"]`);
    await page.click('#treemap-up');
    await page.waitForSelector(`.treemap-tile[data-path="${join(env.backend.dirs.home, 'Videos')}"]`);
    assert.match(await page.textContent('#type-legend'), /Videos/);

    await page.click('#cleanup-preview-button');
    const dialog = page.locator('#confirm-dialog');
    await dialog.waitFor();
    assert.equal(await dialog.locator('.dialog-title').textContent(), 'Remove 1 item(s), 100 KB in all?');
    assert.match(await dialog.locator('#cleanup-preview').textContent(), /pip cache — 100 KB/);
    await screenshot(page, 'storage-preview-dark-en');
    assert.ok(await stat(join(env.backend.dirs.xdgCache, 'pip')), 'nothing removed before the answer');
    await dialog.locator('[data-answer="yes"]').click();
    await waitForText(page, '#cleanup-results h3', 'Freed 100 KB');
    assert.equal(await page.locator('#cleanup-results .result-row[data-status="deleted"]').count(), 1);
    await page.waitForSelector('#temp-none');
    await assert.rejects(stat(join(env.backend.dirs.xdgCache, 'pip')));
    const again = await env.backend.call('quick_temp_scan');
    assert.equal(again.total_size, 0);
    assert.deepEqual(problems, { errors: [], foreign: [] });
    await context.close();
  });

  test('a start-up entry switched off and on again comes back byte for byte', async () => {
    const { page, problems, context } = await openPage(env.browser, env.backend.origin, { colorScheme: 'light' });
    await page.goto(env.backend.url);
    await waitForShell(page);
    await page.click('.sidebar .nav-item[data-page="startup"]');
    const row = page.locator('.startup-row[data-name="Sync Tool"]');
    await row.waitFor();
    const file = join(env.backend.dirs.xdgConfig, 'autostart', 'sync.desktop');
    await row.locator('input[role="switch"]').click();
    await page.waitForSelector('.startup-row.is-off[data-name="Sync Tool"]');
    await assert.rejects(stat(file));
    assert.equal((await env.backend.call('list_disabled_startup')).items[0].name, 'Sync Tool');
    await screenshot(page, 'startup-light-en');
    await page.locator('.startup-row.is-off[data-name="Sync Tool"] input[role="switch"]').click();
    await page.waitForSelector('.startup-row:not(.is-off)[data-name="Sync Tool"]');
    assert.equal(await readFile(file, 'utf8'), SYNC_ENTRY);
    assert.deepEqual((await env.backend.call('list_disabled_startup')).items, []);
    assert.deepEqual(problems, { errors: [], foreign: [] });
    await context.close();
  });

  test('after a reload the sections show the newest completed scan of the history', async () => {
    // Something for the stored scan to have found.
    await mkdir(join(env.backend.dirs.xdgCache, 'pip', 'again'), { recursive: true });
    await writeFile(join(env.backend.dirs.xdgCache, 'pip', 'again', 'pkg.whl'), Buffer.alloc(30 * KB, 6));
    // And a finding to word: enough loose files in Downloads, taken away once the scan is done.
    await mkdir(join(env.backend.dirs.home, 'Downloads'), { recursive: true });
    const looseFiles = Array.from({ length: 16 }, (_, i) => join(env.backend.dirs.home, 'Downloads', `loose-${i}.${i % 2 ? 'txt' : 'csv'}`));
    for (const f of looseFiles) await writeFile(f, 'x');
    assert.equal((await env.backend.call('start_scan', true)).ok, true);
    const deadline = Date.now() + 60_000;
    let entry;
    while (!(entry = (await env.backend.call('get_history')).find((r) => r.status === 'completed'))) {
      assert.ok(Date.now() < deadline, 'the scan completes');
      await new Promise((r) => setTimeout(r, 200));
    }
    for (const f of looseFiles) await rm(f);
    // A fresh page knows nothing of this session's scan: what it shows comes from the history.
    const { page, problems, context } = await openPage(env.browser, env.backend.origin, { viewport: TALL });
    await page.goto(env.backend.url);
    await waitForShell(page);
    await page.waitForSelector(`#last-scan[data-state="history"][data-scan-id="${entry.id}"]`);
    await page.click('.sidebar .nav-item[data-page="storage"]');
    await page.waitForSelector('#storage-dupes');
    assert.equal(await page.locator('#storage-empty').count(), 0);
    await waitForText(page, '.page-strip', 'From the scan of');
    // The stored quick scan: what it found then, and no claim about duplicates it never looked for.
    await waitForText(page, '#storage-findings[data-source="history"] #findings-temp', 'pip cache');
    // Its worded findings, as the record keeps them.
    const stored = JSON.parse((await env.backend.call('get_scan_detail', entry.id)).data_json).issue_details;
    assert.ok(stored.some((i) => /^Downloads has \d+ loose files/.test(i.en)), JSON.stringify(stored));
    assert.deepEqual(await page.locator('#findings-issues .issue-text').allTextContents(), stored.map((i) => i.en));
    // The record says the scan did not search for duplicates.
    await page.waitForSelector('#storage-dupes[data-kind="quick"]');
    const dupes = await page.textContent('#storage-dupes');
    assert.match(dupes, /Duplicates were not searched: the last scan was a quick scan/);
    assert.doesNotMatch(dupes, /No duplicate files were found/);
    await page.locator('#storage-dupes').scrollIntoViewIfNeeded();
    await screenshot(page, 'storage-restored-dark-en');
    await env.backend.call('save_settings', { language: 'ja' });
    await page.reload();
    await waitForShell(page);
    await page.click('.sidebar .nav-item[data-page="storage"]');
    await waitForText(page, '#storage-dupes', '重複ファイルは検索していません');
    await waitForText(page, '#storage-findings', 'スキャン時点の一時フォルダーとキャッシュ');
    assert.deepEqual(await page.locator('#findings-issues .issue-text').allTextContents(), stored.map((i) => i.ja));
    await page.locator('#storage-dupes').scrollIntoViewIfNeeded();
    await screenshot(page, 'storage-restored-dark-ja');
    await env.backend.call('save_settings', { language: 'en' });
    await page.click('.sidebar .nav-item[data-page="startup"]');
    await page.waitForSelector('#startup-list');
    assert.deepEqual(problems, { errors: [], foreign: [] });
    await context.close();
  });

  test('privacy overview loads; trash and protected apps in both themes and languages', async () => {
    await writeFile(join(env.backend.dirs.home, 'old-notes.txt'), 'notes');
    await env.backend.call('delete_to_recycle_bin', join(env.backend.dirs.home, 'old-notes.txt'));
    for (const [theme, language] of [['dark', 'en'], ['light', 'ja']]) {
      await env.backend.call('save_settings', { theme, language });
      const { page, problems, context } = await openPage(env.browser, env.backend.origin, { colorScheme: theme, viewport: TALL });
      await page.goto(env.backend.url);
      await waitForShell(page);
      await page.click('.sidebar .nav-item[data-page="privacy"]');
      await page.waitForSelector('#privacy-overview[data-state="ready"]', { timeout: 60_000 });
      await page.waitForSelector('#trash-list li');
      await page.waitForSelector('#protected-extras');
      await screenshot(page, `privacy-${theme}-${language}`);
      if (language === 'en') {
        assert.match(await page.textContent('#trash-figure'), /^1 item\(s\)/);
        await page.fill('#protected-extras', 'Ekrn; Optima, ekrn');
        await page.click('#protected-save');
        await page.waitForFunction(() => document.querySelector('#protected-extras')?.value === 'ekrn, optima');
      } else {
        await page.click('.sidebar .nav-item[data-page="storage"]');
        await page.waitForSelector('#treemap .treemap-tile');
        await page.waitForSelector('#type-legend li');
        await page.waitForSelector('#aging-chart');
        // Kinds of file carry the organizer's Japanese names; the age buckets are said in Japanese.
        const kinds = Object.fromEntries(
          await page.$$eval('#type-legend li', (rows) => rows.map((r) => [r.dataset.cat, r.querySelector('strong').textContent])),
        );
        assert.equal(kinds.Archives, '圧縮ファイル');
        assert.equal(kinds.Videos, '動画');
        assert.deepEqual(await page.locator('#aging-chart .aging-col strong').allTextContents(), ['30日未満', '30〜90日', '90〜180日', '180日以上']);
        await screenshot(page, 'storage-light-ja');
      }
      assert.deepEqual(problems, { errors: [], foreign: [] });
    await context.close();
    }
    await env.backend.call('save_settings', { theme: 'dark', language: 'en' });
  });
});
