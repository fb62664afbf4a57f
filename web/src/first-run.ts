import { AgentAPI } from './bridge/shim';
import { fetchSettings } from './settings-store';
import { choiceDialog } from './ui/dialog';
import { tr, type Text } from './ui/i18n';
import { toast } from './ui/toast';

// The question asked on the first start: what kind of PC this is. The answer sets the local
// model switch and the protected-apps defaults on the native side.

export const MODE_CHOICES: { id: string; label: Text; detail: Text }[] = [
  {
    id: 'work',
    label: { en: 'Work PC', ja: '仕事用 PC' },
    detail: {
      en: 'Local AI on; company tools (VPN, security, sync) are never closed or cleaned.',
      ja: 'ローカル AI をオン。VPN・セキュリティ・同期などの業務ツールは閉じたり削除したりしません。',
    },
  },
  {
    id: 'personal',
    label: { en: 'Personal PC', ja: '個人用 PC' },
    detail: {
      en: 'Local AI on; only the apps you list are protected.',
      ja: 'ローカル AI をオン。保護するのは指定したアプリだけです。',
    },
  },
  {
    id: 'minimal',
    label: { en: 'Minimal', ja: '最小限' },
    detail: {
      en: 'No AI model; scans, cleanup and the monitor only.',
      ja: 'AI モデルを使わず、スキャン・クリーンアップ・モニターのみ。',
    },
  },
];

const TITLE: Text = { en: 'Welcome to Tavro', ja: 'Tavro へようこそ' };
const QUESTION: Text = {
  en: 'What kind of PC is this? You can change it later in Settings.',
  ja: 'この PC の種類を選んでください。あとで設定から変更できます。',
};
const LATER: Text = { en: 'Ask me later', ja: 'あとで' };
const APPLIED: Text = { en: 'Set up for this PC', ja: 'この PC 向けに設定しました' };
const FAILED: Text = { en: 'The choice was not stored', ja: '選択を保存できませんでした' };

export async function chooseMode(): Promise<boolean> {
  const choice = await choiceDialog(
    'first-run-dialog',
    tr(TITLE),
    tr(QUESTION),
    MODE_CHOICES.map((c) => ({ id: c.id, label: tr(c.label), detail: tr(c.detail) })),
    tr(LATER),
  );
  if (!choice) return false;
  try {
    const result = (await AgentAPI.apply_first_run_mode(choice)) as { ok?: unknown; msg?: unknown };
    if (result?.ok !== true) throw new Error(typeof result?.msg === 'string' ? result.msg : '');
    await fetchSettings();
    toast('success', tr(APPLIED));
    return true;
  } catch (e) {
    toast('error', tr(FAILED), e instanceof Error ? e.message : String(e));
    return false;
  }
}

// Asked once per start until a mode is stored.
export async function offerFirstRun(): Promise<void> {
  try {
    const { mode } = (await AgentAPI.get_first_run_mode()) as { mode?: unknown };
    if (typeof mode === 'string' && mode === '') await chooseMode();
  } catch {
    // An older or unreachable native side: nothing to ask.
  }
}
