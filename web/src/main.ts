import './styles/base.css';
import './styles/shell.css';
import './styles/components.css';
import './styles/settings.css';
import './styles/scan.css';
import './styles/monitor.css';
import './styles/assistant.css';
import './styles/insights.css';
import './styles/diagnostics.css';

import { AgentAPI, bridge, isAccessDenied } from './bridge/shim';
import { installErrorReporting } from './errors';
import { offerFirstRun } from './first-run';
import { showAccessNotice } from './notice';
import { installPushFunctions } from './pushes';
import { fetchSettings, onSettings } from './settings-store';
import { showStartupNotice } from './startup-notice';
import { mountShell, setVersion } from './shell';
import { setLang, tr } from './ui/i18n';
import { setTheme } from './ui/theme';
import { toast } from './ui/toast';

// Start-up: read the settings first so that the page appears in the right language and
// theme, then build the frame and start taking pushes.

const FIRST_READ_LIMIT_MS = 4000;

const NO_SETTINGS = {
  en: 'Could not read the settings; showing the defaults.',
  ja: '設定を読み込めなかったため、既定の設定で表示しています。',
};

// The tab's icon is the application's own, drawn by the native side.
async function showAppIcon(): Promise<void> {
  try {
    const address = await AgentAPI.get_app_icon();
    const link = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
    if (link && typeof address === 'string' && address.startsWith('data:image/png;base64,')) link.href = address;
  } catch {
    // The blank icon stays.
  }
}

async function boot(): Promise<void> {
  installErrorReporting();
  installPushFunctions();
  const root = document.getElementById('app') ?? document.body;
  let denied = false;
  bridge.onDenied(() => {
    denied = true;
    document.documentElement.classList.remove('booting');
    showAccessNotice(root);
  });

  onSettings((settings) => {
    setTheme(settings.theme);
    setLang(settings.language);
    setVersion(settings.version ?? '');
  });

  let failure: unknown = null;
  try {
    await Promise.race([
      fetchSettings(),
      new Promise((_, reject) => setTimeout(() => reject(new Error('timeout')), FIRST_READ_LIMIT_MS)),
    ]);
  } catch (e) {
    failure = e;
  }
  if (denied || isAccessDenied(failure)) return;

  mountShell(root);
  document.documentElement.classList.remove('booting');
  if (failure) toast('error', tr(NO_SETTINGS), failure instanceof Error ? failure.message : String(failure));
  bridge.start();
  void showStartupNotice();
  void offerFirstRun();
  void showAppIcon();
}

void boot();
