import { currentLang, type Lang, type Text } from '../ui/i18n';

// What the Settings section may write, how its numbers are checked, and its texts.

export const WRITABLE_KEYS = [
  'theme',
  'language',
  'ai_enabled',
  'tray_on_close',
  'onboarded_mode',
  'scan_on_startup',
  'schedule_actions',
  'schedule_cadence',
  'schedule_enabled',
  'schedule_last_run',
  'show_notifications',
  'health_watch_disk_gb',
  'health_watch_enabled',
  'health_watch_ram_pct',
  'protected_apps_extra',
  'history_retention_days',
  'protected_apps_defaults',
] as const;

export interface NumberRule {
  min: number;
  max: number;
  integer: boolean;
  unit: Text;
}

export const NUMBER_RULES = {
  health_watch_disk_gb: { min: 0.1, max: 10000, integer: false, unit: { en: 'GB', ja: 'GB' } },
  health_watch_ram_pct: { min: 1, max: 100, integer: true, unit: { en: '%', ja: '%' } },
  history_retention_days: { min: 1, max: 3650, integer: true, unit: { en: 'days', ja: '日' } },
} satisfies Record<string, NumberRule>;

const WHOLE: Text = { en: 'Enter a whole number from {min} to {max}.', ja: '{min}～{max} の整数を入力してください。' };
const DECIMAL: Text = { en: 'Enter a number from {min} to {max}.', ja: '{min}～{max} の数値を入力してください。' };

export type NumberCheck = { ok: true; text: string } | { ok: false; error: string };

// Checks a typed number and gives the text to store ("05" is stored as "5").
export function checkNumber(typed: string, rule: NumberRule, lang: Lang = currentLang()): NumberCheck {
  const text = typed.trim();
  const shape = rule.integer ? /^\d+$/ : /^\d+(\.\d+)?$/;
  const n = Number(text);
  if (shape.test(text) && n >= rule.min && n <= rule.max) return { ok: true, text: String(n) };
  const template = (rule.integer ? WHOLE : DECIMAL)[lang];
  return { ok: false, error: template.replace('{min}', String(rule.min)).replace('{max}', String(rule.max)) };
}

// The job list of the schedule: comma-separated names, blanks and empty pieces ignored.
export function splitActions(text: string): string[] {
  return text
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

export function joinActions(jobs: string[]): string {
  return jobs.join(',');
}

export const L = {
  appearance: { en: 'Appearance', ja: '外観' },
  theme: { en: 'Theme', ja: 'テーマ' },
  themeHint: { en: 'System follows the light or dark preference of your desktop.', ja: '「システム」はデスクトップのライト／ダーク設定に従います。' },
  themeSystem: { en: 'System', ja: 'システム' },
  themeDark: { en: 'Dark', ja: 'ダーク' },
  themeLight: { en: 'Light', ja: 'ライト' },
  language: { en: 'Language', ja: '言語' },
  languageHint: { en: 'The language of the Tavro window.', ja: 'Tavro の画面に表示する言語です。' },

  general: { en: 'General', ja: '全般' },
  trayOnClose: { en: 'Keep running in the tray', ja: 'トレイで動作を続ける' },
  trayOnCloseHint: { en: 'Closing the window hides it to the tray instead of quitting.', ja: 'ウィンドウを閉じても終了せず、トレイに格納します。' },
  notifications: { en: 'Notifications', ja: '通知' },
  notificationsHint: { en: 'Show a desktop notification when a scan completes.', ja: 'スキャンが完了したらデスクトップ通知を表示します。' },
  scanOnStartup: { en: 'Scan when Tavro starts', ja: '起動時にスキャンする' },
  scanOnStartupHint: { en: 'Start a full scan each time the window opens.', ja: 'ウィンドウを開くたびにフルスキャンを開始します。' },
  ai: { en: 'Local AI model', ja: 'ローカル AI モデル' },
  aiHint: { en: 'Answers and summaries from an Ollama server on this computer. Nothing is sent elsewhere.', ja: 'このコンピューター上の Ollama サーバーによる回答と要約です。外部には送信されません。' },

  healthWatch: { en: 'Health watch', ja: 'ヘルスウォッチ' },
  healthWatchEnabled: { en: 'Warn when resources run low', ja: 'リソース不足を通知する' },
  healthWatchHint: { en: 'Checks free space and memory load about every 15 minutes.', ja: '空き容量とメモリ使用率を約 15 分ごとに確認します。' },
  diskLimit: { en: 'Free-space limit', ja: '空き容量の下限' },
  diskLimitHint: { en: 'Warn when the system drive has less free space than this.', ja: 'システムドライブの空き容量がこれを下回ると通知します。' },
  ramLimit: { en: 'Memory-load limit', ja: 'メモリ使用率の上限' },
  ramLimitHint: { en: 'Warn when more memory than this is in use.', ja: 'メモリ使用率がこれを超えると通知します。' },

  schedule: { en: 'Scheduled maintenance', ja: '定期メンテナンス' },
  scheduleEnabled: { en: 'Run maintenance on a schedule', ja: '定期メンテナンスを実行する' },
  scheduleHint: { en: 'Runs the chosen jobs when they are due, while Tavro is running.', ja: 'Tavro の実行中、予定の時期になると選んだ作業を実行します。' },
  cadence: { en: 'How often', ja: '頻度' },
  daily: { en: 'Daily', ja: '毎日' },
  weekly: { en: 'Weekly', ja: '毎週' },
  monthly: { en: 'Monthly', ja: '毎月' },
  scheduleActions: { en: 'Jobs', ja: '実行する作業' },
  jobQuickScan: { en: 'Quick scan (without the duplicate search)', ja: 'クイックスキャン（重複ファイル検索なし）' },
  jobTempCleanup: { en: 'Clean up temporary files', ja: '一時ファイルのクリーンアップ' },
  jobOthers: { en: 'Also runs: {jobs}', ja: 'その他の作業: {jobs}' },
  lastRun: { en: 'Last run', ja: '前回の実行' },
  never: { en: 'Never', ja: '未実行' },
  runNowLabel: { en: 'Run maintenance now', ja: 'メンテナンスを今すぐ実行' },
  runNowHint: { en: 'Runs the saved jobs once, now, whether or not the schedule is on.', ja: '保存済みの作業を、定期実行の設定にかかわらず今すぐ1回実行します。' },
  runNow: { en: 'Run now', ja: '今すぐ実行' },
  runNowRunning: { en: 'Running…', ja: '実行中…' },
  runNowDone: { en: 'Maintenance ran', ja: 'メンテナンスを実行しました' },
  runNowNothing: { en: 'No jobs are chosen.', ja: '作業が選ばれていません。' },
  runNowFailed: { en: 'Maintenance did not run', ja: 'メンテナンスを実行できませんでした' },
  jobSnapshot: { en: 'Metrics snapshot', ja: 'メトリクスのスナップショット' },

  protectedApps: { en: 'Protected apps', ja: '保護アプリ' },
  protectedDefaults: { en: 'Protect common apps', ja: '主要なアプリを保護する' },
  protectedDefaultsHint: { en: 'Use the built-in list of apps that Tavro never closes or cleans.', ja: 'Tavro が終了やクリーンアップの対象にしない、組み込みのアプリ一覧を使います。' },
  protectedExtra: { en: 'More protected apps', ja: '追加の保護アプリ' },
  protectedExtraHint: { en: 'App names, separated by commas.', ja: 'アプリ名をカンマ区切りで入力します。' },
  protectedExtraPlaceholder: { en: 'e.g. obs, steam', ja: '例: obs, steam' },

  historyAndSetup: { en: 'History and setup', ja: '履歴と初期設定' },
  retention: { en: 'Keep scan history for', ja: 'スキャン履歴の保存期間' },
  retentionHint: { en: 'Older scans can be removed after this many days.', ja: 'この日数を過ぎたスキャンは削除できます。' },

  about: { en: 'About', ja: 'バージョン情報' },
  profiles: { en: 'Profiles', ja: 'プロファイル' },
  version: { en: 'Version', ja: 'バージョン' },
  dataFolder: { en: 'Data folder', ja: 'データフォルダー' },
  errorLog: { en: 'Error log', ja: 'エラーログ' },

  save: { en: 'Save changes', ja: '変更を保存' },
  discard: { en: 'Discard', ja: '元に戻す' },
  saving: { en: 'Saving…', ja: '保存中…' },
  unsaved: { en: 'You have unsaved changes.', ja: '保存されていない変更があります。' },
  allSaved: { en: 'All settings are saved.', ja: 'すべての設定は保存済みです。' },
  savedAt: { en: 'Settings saved at {time}.', ja: '{time} に設定を保存しました。' },
  savedToast: { en: 'Settings saved', ja: '設定を保存しました' },
  notSaved: { en: 'Not saved: {msg}', ja: '保存できませんでした: {msg}' },
  notSavedTitle: { en: 'Settings not saved', ja: '設定を保存できませんでした' },
  notSavedGeneric: { en: 'Tavro did not confirm the save.', ja: 'Tavro から保存の確認がありませんでした。' },
  keptHint: { en: 'Your changes are still here; you can try again.', ja: '変更内容はそのまま残っています。もう一度お試しください。' },
  fixFields: { en: 'Some values need fixing.', ja: '修正が必要な項目があります。' },
  loading: { en: 'Loading settings…', ja: '設定を読み込み中…' },
  loadFailed: { en: 'Could not read the settings', ja: '設定を読み込めませんでした' },
  retry: { en: 'Try again', ja: '再試行' },
} satisfies Record<string, Text>;
