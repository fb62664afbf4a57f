import type { Text } from './ui/i18n';

// The main page's sections, in sidebar order. The ids are the page names that showPage and
// the assistant's navigation replies use.

export interface Section {
  id: string;
  name: Text;
  summary: Text;
  // What the section will show once it is built.
  coming: { en: string[]; ja: string[] };
}

export const SECTIONS: readonly Section[] = [
  {
    id: 'overview',
    name: { en: 'Dashboard', ja: 'ダッシュボード' },
    summary: { en: 'The health of this computer at a glance', ja: 'このコンピューターの状態をひと目で' },
    coming: {
      en: [
        'A health score from the latest full scan, with the issues it found',
        'Free space, memory, temporary files and start-up programs at a glance',
        'Buttons to start a scan and to open the full report',
      ],
      ja: [
        '最新のフルスキャンによるヘルススコアと、見つかった問題',
        '空き容量・メモリ・一時ファイル・スタートアップの概要',
        'スキャンの開始とレポート表示のボタン',
      ],
    },
  },
  {
    id: 'storage',
    name: { en: 'Storage', ja: 'ストレージ' },
    summary: { en: 'Where the space on your disks goes', ja: 'ディスク容量の使われ方' },
    coming: {
      en: [
        'Space used and free on each drive',
        'The largest folders, drawn as a treemap',
        'The file types that take the most room, and how old your downloads are',
      ],
      ja: [
        'ドライブごとの使用量と空き容量',
        '容量の大きいフォルダーをツリーマップで表示',
        '容量を占めるファイルの種類と、ダウンロードの古さ',
      ],
    },
  },
  {
    id: 'monitor',
    name: { en: 'Monitor', ja: 'モニター' },
    summary: { en: 'Live figures of the machine', ja: 'リアルタイムの稼働状況' },
    coming: {
      en: [
        'Live CPU, memory, disk, network, battery and temperature with short history graphs',
        'A per-core breakdown of the processor',
        'Alerts when a limit is crossed, and the always-on-top HUD',
      ],
      ja: [
        'CPU・メモリ・ディスク・ネットワーク・バッテリー・温度のリアルタイム表示と履歴グラフ',
        'コアごとの CPU 使用率',
        'しきい値を超えたときの通知と、常に手前に表示される HUD',
      ],
    },
  },
  {
    id: 'startup',
    name: { en: 'Startup', ja: 'スタートアップ' },
    summary: { en: 'Programs that start when you sign in', ja: 'サインイン時に起動するプログラム' },
    coming: {
      en: [
        'Every program that starts with your session',
        'Switch entries off and on again; a backup keeps what was switched off',
      ],
      ja: [
        'セッション開始時に起動するすべてのプログラム',
        '項目の無効化と再有効化（無効にした項目はバックアップに残ります）',
      ],
    },
  },
  {
    id: 'insights',
    name: { en: 'Insights', ja: 'インサイト' },
    summary: { en: 'Suggestions for this machine', ja: 'このマシンへの提案' },
    coming: {
      en: [
        'Suggestions drawn from the current state of the machine, most urgent first',
        'A short summary from the local AI model when one is running',
      ],
      ja: [
        'マシンの現在の状態に基づく提案（緊急度の高い順）',
        'ローカル AI モデルが動いているときは、その要約',
      ],
    },
  },
  {
    id: 'organize',
    name: { en: 'Organizer', ja: '整理' },
    summary: { en: 'Sort a folder into tidy categories', ja: 'フォルダーをカテゴリ別に整理' },
    coming: {
      en: [
        'Sort a folder, Downloads by default, into category folders',
        'A preview before anything moves, a log of every move and a one-step undo',
      ],
      ja: [
        'フォルダー（既定はダウンロード）をカテゴリ別のフォルダーに整理',
        '移動前のプレビュー、移動の記録、ワンステップの取り消し',
      ],
    },
  },
  {
    id: 'events',
    name: { en: 'Events', ja: 'イベント' },
    summary: { en: 'What the system log has to say', ja: 'システムログの内容' },
    coming: {
      en: [
        'Recent warnings and errors from the system log, explained in plain words',
        'Crashes and unclean shutdowns',
      ],
      ja: [
        'システムログの最近の警告とエラーを、わかりやすい説明つきで',
        'クラッシュと正常に終了しなかったシャットダウン',
      ],
    },
  },
  {
    id: 'privacy',
    name: { en: 'Privacy & Security', ja: 'プライバシーとセキュリティ' },
    summary: { en: 'Caches, leftovers and protected apps', ja: 'キャッシュ・残りファイル・保護アプリ' },
    coming: {
      en: [
        'Browser caches, temporary files and the trash, with their sizes',
        'Cleanup that runs only after you confirm it',
        'The protected apps that cleanup never touches',
      ],
      ja: [
        'ブラウザーのキャッシュ、一時ファイル、ごみ箱とそのサイズ',
        '確認したあとにだけ実行されるクリーンアップ',
        'クリーンアップの対象から外す保護アプリ',
      ],
    },
  },
  {
    id: 'troubleshoot',
    name: { en: 'Troubleshoot', ja: 'トラブルシューティング' },
    summary: { en: 'Find and fix common problems', ja: 'よくある問題の発見と解決' },
    coming: {
      en: [
        'Checks for common problems, ranked by how serious they are',
        'One-click fixes, each explained before it runs, and a log of what was done',
      ],
      ja: [
        'よくある問題のチェック（重要度順）',
        '実行前に内容を説明するワンクリック修正と、その実行記録',
      ],
    },
  },
  {
    id: 'history',
    name: { en: 'History', ja: '履歴' },
    summary: { en: 'Past scans and their reports', ja: '過去のスキャンとレポート' },
    coming: {
      en: [
        'Every scan with its score, time and duration',
        'How the score changed over time',
        'Open a past report or remove an entry',
      ],
      ja: [
        'すべてのスキャンのスコア・日時・所要時間',
        'スコアの推移',
        '過去のレポートを開く、または項目を削除',
      ],
    },
  },
  {
    id: 'settings',
    name: { en: 'Settings', ja: '設定' },
    summary: { en: 'How Tavro looks and behaves', ja: 'Tavro の表示と動作' },
    coming: { en: [], ja: [] },
  },
  {
    id: 'assistant',
    name: { en: 'Assistant', ja: 'アシスタント' },
    summary: { en: 'Ask about your PC in plain words', ja: 'PC のことを気軽に質問' },
    coming: {
      en: [
        'Questions about your PC answered in plain words',
        'Scans, file searches, navigation and app launching from the chat',
        'Free-form answers from a local Ollama model when one is running',
      ],
      ja: [
        'PC についての質問にわかりやすく回答',
        'チャットからスキャン、ファイル検索、画面移動、アプリの起動',
        'ローカルの Ollama モデルが動いているときは自由な質問にも回答',
      ],
    },
  },
  {
    id: 'sysinfo',
    name: { en: 'System Info', ja: 'システム情報' },
    summary: { en: 'Hardware and software of this machine', ja: 'このマシンのハードウェアとソフトウェア' },
    coming: {
      en: [
        'Processor, memory, drives and operating system',
        'Installed software, updates, power plans and battery health',
        'Boot times and scheduled tasks',
      ],
      ja: [
        'プロセッサー、メモリ、ドライブ、オペレーティングシステム',
        'インストール済みソフトウェア、更新、電源プラン、バッテリーの状態',
        '起動時間とスケジュールされたタスク',
      ],
    },
  },
];

export function findSection(id: unknown): Section | undefined {
  return SECTIONS.find((s) => s.id === id);
}
