// Small waits shared by the browser tests.
import { startBackend } from './backend.mjs';
import { launchBrowser } from './browser.mjs';

export const SECTIONS = [
  ['overview', 'Dashboard', 'ダッシュボード'],
  ['storage', 'Storage', 'ストレージ'],
  ['monitor', 'Monitor', 'モニター'],
  ['startup', 'Startup', 'スタートアップ'],
  ['insights', 'Insights', 'インサイト'],
  ['organize', 'Organizer', '整理'],
  ['events', 'Events', 'イベント'],
  ['privacy', 'Privacy & Security', 'プライバシーとセキュリティ'],
  ['troubleshoot', 'Troubleshoot', 'トラブルシューティング'],
  ['history', 'History', '履歴'],
  ['settings', 'Settings', '設定'],
  ['assistant', 'Assistant', 'アシスタント'],
  ['sysinfo', 'System Info', 'システム情報'],
];

// One backend and one browser for the tests of a file; options go to startBackend.
export function useBackendAndBrowser(hooks, backendOptions = {}) {
  const env = {};
  hooks.before(async () => {
    env.backend = await startBackend(backendOptions);
    env.browser = await launchBrowser();
  });
  hooks.after(async () => {
    await env.browser?.close();
    await env.backend?.stop();
  });
  return env;
}

export async function waitForText(page, selector, text, timeout = 10_000) {
  await page.waitForFunction(
    ([sel, want]) => document.querySelector(sel)?.textContent?.includes(want) ?? false,
    [selector, text],
    { timeout },
  );
}

// The page is up once the frame is built and the push stream is connected.
export async function waitForShell(page) {
  await page.waitForSelector('#bridge-status[data-state="connected"]', { timeout: 15_000 });
}

export async function background(page) {
  return page.evaluate(() => getComputedStyle(document.body).backgroundColor);
}
