import assert from 'node:assert/strict';
import { mkdir, readFile, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openPage } from './support/browser.mjs';
import { useBackendAndBrowser, waitForShell } from './support/page.mjs';

// Duplicate copies chosen on the Storage page go to the trash and come back from it.

const COPY = Buffer.alloc(200 * 1024, 7);
const NAMES = ['installer.bin', 'installer (1).bin', 'installer (2).bin'];

const env = useBackendAndBrowser(
  { before, after },
  {
    prepareHome: async (dirs) => {
      await mkdir(join(dirs.home, 'Downloads'), { recursive: true });
      for (const name of NAMES) await writeFile(join(dirs.home, 'Downloads', name), COPY);
      await mkdir(join(dirs.home, 'tmp'), { recursive: true });
      return { TMPDIR: join(dirs.home, 'tmp') };
    },
  },
);

test('chosen copies go to the trash and are restored from the page', async () => {
  assert.equal((await env.backend.call('start_scan', false)).ok, true);
  const deadline = Date.now() + 60_000;
  while (!(await env.backend.call('get_history')).some((r) => r.status === 'completed')) {
    assert.ok(Date.now() < deadline, 'the scan completes');
    await new Promise((r) => setTimeout(r, 200));
  }
  const { page, problems, context } = await openPage(env.browser, env.backend.origin);
  await page.goto(env.backend.url);
  await waitForShell(page);
  await page.click('.sidebar .nav-item[data-page="storage"]');
  const group = page.locator('#dupe-list .dupe-group');
  await group.waitFor();
  // The first copy stays; the other two are ticked.
  assert.equal(await group.locator('input[type="checkbox"]:checked').count(), 2);
  const kept = await group.locator('input[type="checkbox"][disabled]').getAttribute('data-path');
  await page.click('#dupes-trash');
  await page.locator('#confirm-dialog [data-answer="yes"]').click();
  await page.waitForFunction(() => document.querySelectorAll('#dupe-list .dupe-path.is-trashed').length === 2);
  const bin = await env.backend.call('get_recycle_bin');
  assert.equal(bin.items, 2);
  assert.ok(await stat(kept));
  const trashedPaths = await page.$$eval('#dupe-list [data-restore]', (bs) => bs.map((b) => b.dataset.restore));
  for (const p of trashedPaths) await assert.rejects(stat(p));

  await page.locator(`[data-restore="${trashedPaths[0]}"]`).click();
  await page.waitForFunction(() => document.querySelectorAll('#dupe-list .dupe-path.is-trashed').length === 1);
  assert.deepEqual(await readFile(trashedPaths[0]), COPY);
  assert.equal((await env.backend.call('get_recycle_bin')).items, 1);
  assert.deepEqual(problems, { errors: [], foreign: [] });
  await context.close();
});
