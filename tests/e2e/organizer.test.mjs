import assert from 'node:assert/strict';
import { access, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ARTIFACTS, openPage } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell, waitForText } from './support/page.mjs';

// The Organizer section against the real backend: the plan of a folder, a run with its
// result, the history, and the undo of the run; and the refusals.

let downloads = '';
async function organizerHome(dirs) {
  downloads = join(dirs.home, 'Downloads');
  await mkdir(join(downloads, 'Documents'), { recursive: true });
  await writeFile(join(downloads, 'Documents', 'report.pdf'), 'an older report');
  await writeFile(join(downloads, 'report.pdf'), 'the new report');
  await writeFile(join(downloads, '日本語 メモ.txt'), 'メモ');
  await writeFile(join(downloads, 'notes "draft".md'), 'x'.repeat(5000));
  await writeFile(join(downloads, 'holiday 🎉.png'), Buffer.alloc(40_000, 1));
  await writeFile(join(downloads, 'song.mp3'), Buffer.alloc(20_000, 2));
  await writeFile(join(downloads, '.hidden'), 'h');
  await mkdir(join(dirs.home, 'Pictures'), { recursive: true });
}

const exists = (p) => access(p).then(() => true, () => false);

// Without the notices of earlier steps; `part` is scrolled into view first.
async function screenshot(page, name, part = null) {
  await page.evaluate((sel) => {
    document.querySelector('.toasts')?.replaceChildren();
    if (sel) document.querySelector(sel)?.scrollIntoView({ block: 'end' });
  }, part);
  await mkdir(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) });
}

async function answer(page, which) {
  await page.waitForSelector('#confirm-dialog');
  await page.click(`#confirm-dialog [data-answer="${which}"]`);
  await page.waitForSelector('#confirm-dialog', { state: 'detached' });
}

async function applyLook(page, theme, language) {
  await page.click('.sidebar .nav-item[data-page="settings"]');
  await page.waitForSelector('#settings-save');
  await page.check(`#setting-theme-${theme}`);
  await page.check(`#setting-language-${language}`);
  if (!(await page.isDisabled('#settings-save'))) {
    await page.click('#settings-save');
    await page.waitForSelector('#settings-save-status.tone-success');
  }
  await page.click('.sidebar .nav-item[data-page="organize"]');
}

describe('organizer section', () => {
  const env = useBackendAndBrowser({ before, after }, { prepareHome: organizerHome });

  test('plan, organize, history and undo', async () => {
    const { context, page, problems } = await openPage(env.browser, `http://127.0.0.1:${env.backend.port}`);
    try {
      await page.goto(env.backend.url);
      await waitForShell(page);
      await page.click('.sidebar .nav-item[data-page="organize"]');
      await waitForText(page, '#page-title', 'Organizer');

      // The default folder is scanned at once; the plan groups by destination folder.
      await page.waitForSelector('#org-plan');
      assert.equal(await page.inputValue('#org-folder'), downloads);
      assert.equal(await page.locator('#org-browse').count(), 0, 'no native dialog in a browser tab');
      assert.equal(await page.locator('#org-known [data-folder="pictures"]').count(), 1);
      const docs = page.locator('.org-cat[data-category="Documents"]');
      assert.match(await docs.textContent(), /3 files/);
      assert.match(await docs.textContent(), /Downloads\/Documents\//);
      assert.match(await page.textContent('.org-cat[data-category="Audio"]'), /1 file(?!s)/);
      assert.match(await page.textContent('#org-summary'), /5 files/);
      assert.match(await page.textContent('#org-summary'), /1 category folder/);
      // The model is offline here: the fixed tip.
      await waitForText(page, '#org-ai', 'Start with the largest categories');
      await docs.locator('.org-cat-name').click();
      await waitForText(page, '.org-cat[data-category="Documents"] .org-files', '日本語 メモ.txt');
      await screenshot(page, 'organizer-plan');

      // A refused run is a question first; cancelling moves nothing.
      await docs.locator('[data-action="organize"]').click();
      await answer(page, 'no');
      assert.equal(await exists(join(downloads, 'report.pdf')), true);

      await docs.locator('[data-action="organize"]').click();
      await answer(page, 'yes');
      await waitForText(page, '#org-result', 'Moved 3 file(s) into Documents');
      assert.equal(await readFile(join(downloads, 'Documents', 'report (1).pdf'), 'utf8'), 'the new report');
      assert.equal(await readFile(join(downloads, 'Documents', 'report.pdf'), 'utf8'), 'an older report');
      assert.equal(await exists(join(downloads, 'Documents', 'notes "draft".md')), true);
      // What is left of the plan is the index file the run wrote into the folder.
      await waitForText(page, '.org-cat[data-category="Documents"]', '1 file');
      assert.match(await readFile(join(downloads, 'organize-README.md'), 'utf8'), /## Documents\/\n(- .*\n)*- report\.pdf  ← Downloads  \(\d{4}-\d\d-\d\d\)\n/);

      const runs = page.locator('#org-history .org-run');
      assert.equal(await runs.count(), 1);
      assert.match(await runs.first().textContent(), /Documents.*3 file\(s\) moved/);
      await screenshot(page, 'organizer-result');

      await runs.first().locator('[data-action="undo"]').click();
      await answer(page, 'yes');
      await page.waitForFunction(() => document.querySelectorAll('#org-history .org-run').length === 2);
      assert.match(await runs.nth(0).textContent(), /Undo of Documents/);
      assert.match(await runs.nth(1).textContent(), /Undone/);
      assert.equal(await page.locator('#org-history [data-action="undo"]').count(), 0, 'an undo is not undone');
      assert.equal(await readFile(join(downloads, 'report.pdf'), 'utf8'), 'the new report');
      assert.equal(await exists(join(downloads, '日本語 メモ.txt')), true);
      assert.equal(await exists(join(downloads, 'Documents', 'report (1).pdf')), false);
      await screenshot(page, 'organizer-history', '#org-history');

      // The same run undone twice is refused in words (the bridge answer, as a second tab would get it).
      const again = await page.evaluate((f) => window.AgentAPI.undo_organize(f), downloads);
      assert.deepEqual(again, { ok: false, msg: 'Last session is already an undo.' });

      // A folder that is not there.
      await page.fill('#org-folder', join(downloads, 'nowhere'));
      await page.click('#org-scan');
      await waitForText(page, '#org-error', 'This folder does not exist.');
      // A system folder is refused, and a folder without loose files has nothing to organize.
      await page.fill('#org-folder', '/usr');
      await page.click('#org-scan');
      await waitForText(page, '#org-error', 'This is a protected folder');
      await mkdir(join(downloads, 'Audio'), { recursive: true });
      await page.fill('#org-folder', join(downloads, 'Audio'));
      await page.click('#org-scan');
      await waitForText(page, '#org-nothing', 'Nothing to organize');

      // Japanese, light.
      await page.click('#org-known [data-folder="downloads"]');
      await page.waitForSelector('#org-plan');
      await applyLook(page, 'light', 'ja');
      await waitForText(page, '#page-title', '整理');
      await waitForText(page, '#org-history', '取り消し済み');
      await page.waitForSelector('#org-plan');
      assert.match(await page.textContent('#org-plan-card'), /ドキュメント/);
      await waitForText(page, '#org-ai', '最も大きなカテゴリから整理を始めることをお勧めします。');
      await screenshot(page, 'organizer-ja-light');
      await screenshot(page, 'organizer-ja-light-history', '#org-history');
      await applyLook(page, 'dark', 'en');

      assert.deepEqual(problems.errors, []);
      assert.deepEqual(problems.foreign, []);
    } finally {
      await context.close();
    }
  });
});
